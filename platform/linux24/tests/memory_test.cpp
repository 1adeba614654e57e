// Memory, user copies with fault injection, kernel-space file reads and the
// float unit's task-switched bit.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

// Runs kernel-side calls inside a freshly booted layer and checks their results, including
// failures injected on purpose. Each test enters through call_in_kernel, and what must hold after
// that call, such as no live allocations or a reported fault, is checked outside it. The fault
// list is cleared after boot, so a test sees just the faults it caused itself.
class Memory : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot();
        linux24::clear_faults();
    }
    void TearDown() override { linux24::shutdown(); }
};

TEST_F(Memory, AllocationLimitsAndInjectedFailures)
{
    linux24::call_in_kernel([] {
        void *p = kmalloc(KMALLOC_MAX_SIZE, GFP_KERNEL);
        EXPECT_NE(p, nullptr);
        kfree(p);
        EXPECT_EQ(kmalloc(KMALLOC_MAX_SIZE + 1, GFP_KERNEL), nullptr);
        kfree(nullptr);
        unsigned long page = get_zeroed_page(GFP_KERNEL);
        // An ASSERT here leaves just the lambda; the checks after call_in_kernel still run.
        ASSERT_NE(page, 0u);
        EXPECT_EQ(page % PAGE_SIZE, 0u);
        EXPECT_EQ(reinterpret_cast<unsigned char *>(page)[PAGE_SIZE - 1], 0);
        free_page(page);
        void *v = vmalloc(1 << 20);
        EXPECT_NE(v, nullptr);
        vfree(v);

        // With 1, 1 the next allocation succeeds, the one after it fails, and the third succeeds
        // again.
        linux24::fail_allocations(1, 1);
        void *a = kmalloc(8, GFP_KERNEL);
        void *b = kmalloc(8, GFP_KERNEL);
        void *c = kmalloc(8, GFP_KERNEL);
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(b, nullptr);
        EXPECT_NE(c, nullptr);
        kfree(a);
        kfree(c);
    });
    EXPECT_EQ(linux24::alloc_stats().live, 0u);
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(Memory, UserCopiesFailWhenInjectedUnlessTheLimitIsKernel)
{
    linux24::call_in_kernel([] {
        char src[8] = "modem", dst[8] = "xxxxxxx";
        EXPECT_EQ(copy_from_user(dst, src, 6), 0u);
        EXPECT_STREQ(dst, "modem");
        // The two failures hit copy_to_user and the first get_user below; the second get_user
        // works again. A failed copy returns the number of bytes not copied, here 4, while
        // get_user returns an error code.
        linux24::fail_user_copies(2);
        EXPECT_EQ(copy_to_user(dst, "abc", 4), 4u);
        EXPECT_STREQ(dst, "modem") << "a failed copy writes nothing";
        int v = 0;
        int x = 5;
        EXPECT_EQ(get_user(v, &x), -EFAULT);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(get_user(v, &x), 0);
        EXPECT_EQ(v, 5);
        EXPECT_EQ(put_user(9, &x), 0);
        EXPECT_EQ(x, 9);

        linux24::fail_user_copies(1);
        mm_segment_t old = get_fs();
        // With the kernel limit set, the copy succeeds and does not use up the injected failure;
        // that one hits the first copy after the old limit is back.
        set_fs(get_ds());
        EXPECT_EQ(copy_from_user(dst, "k", 2), 0u);
        set_fs(old);
        EXPECT_EQ(copy_from_user(dst, "k", 2), 2u);
    });
}

TEST_F(Memory, KernelSpaceFileReads)
{
    // mkstemp writes the final name into this array, so it cannot be a pointer to a literal.
    char path[] = "/tmp/linux24-file-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char data[] = "0123456789";
    ASSERT_EQ(write(fd, data, 10), 10);
    close(fd);
    linux24::call_in_kernel([&] {
        struct file *f = filp_open(path, O_RDONLY, 0);
        ASSERT_FALSE(IS_ERR(f));
        mm_segment_t old = get_fs();
        // The file's read method takes a user-space pointer; raising the limit lets it fill a
        // kernel buffer.
        set_fs(get_ds());
        char buf[16] = {};
        // Whence 0 counts from the start: at offset 4, three bytes read "456" and move f_pos to 7.
        // Whence 2 counts from the end, so offset 0 gives the size, 10, and a read there returns
        // 0.
        EXPECT_EQ(f->f_op->llseek(f, 4, 0), 4);
        EXPECT_EQ(f->f_op->read(f, buf, 3, &f->f_pos), 3);
        EXPECT_STREQ(buf, "456");
        EXPECT_EQ(f->f_pos, 7);
        EXPECT_EQ(f->f_op->llseek(f, 0, 2), 10);
        EXPECT_EQ(f->f_op->read(f, buf, 3, &f->f_pos), 0);
        // Sixteen bytes are asked for at offset 8 of 10, so two come back.
        EXPECT_EQ(kernel_read(f, 8, buf, 16), 2);
        set_fs(old);
        filp_close(f, nullptr);
        struct file *missing = filp_open("/nonexistent/country.dat", O_RDONLY, 0);
        EXPECT_TRUE(IS_ERR(missing));
        // A failed open returns the error code inside the pointer, so IS_ERR must be tested, not
        // null.
        EXPECT_EQ(PTR_ERR(missing), -ENOENT);
    });
    unlink(path);
}

TEST_F(Memory, FloatSectionsMustBeBalanced)
{
    linux24::call_in_kernel([] {
        EXPECT_EQ(read_cr0() & X86_CR0_TS, X86_CR0_TS);
        clts();
        EXPECT_EQ(read_cr0() & X86_CR0_TS, 0u);
        // Setting the bit again closes the section that clts opened; without it the call would end
        // with a fault, as the next one does.
        stts();
    });
    EXPECT_TRUE(linux24::faults().empty());
    linux24::call_in_kernel([] { clts(); });
    EXPECT_EQ(linux24::faults(), std::vector<std::string>{"a process left a float section open"});
    // The open section was closed when the previous call ended, so a new call finds the bit set
    // again.
    linux24::call_in_kernel([] { EXPECT_EQ(read_cr0() & X86_CR0_TS, X86_CR0_TS) << "repaired"; });
}

} // namespace
