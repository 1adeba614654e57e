// Failures of the boot-manager installer below the command line.  Every
// failure travels as one of these; the main program catches the base class,
// lets the object print itself on standard error and ends with status 1.
#pragma once

#include <cstdint>
#include <string>

class common_exception
{
  public:
    virtual ~common_exception() = default;
    virtual void print() const = 0;
};

// A failed operation on a named file or device, with the system error
// number current when the object was built.
class file_exception : public common_exception
{
  public:
    explicit file_exception(std::string name);
    void print() const final;
    const std::string &name() const { return name_; }
    int error_number() const { return errno_; }

  protected:
    virtual void details() const;
    virtual void message() const = 0;

  private:
    std::string name_;
    int errno_;
};

#define MRVLDR_FILE_EXCEPTION(cls)                                                                 \
    class cls : public file_exception                                                              \
    {                                                                                              \
      public:                                                                                      \
        using file_exception::file_exception;                                                      \
                                                                                                   \
      protected:                                                                                   \
        void message() const override;                                                             \
    }

// The ones whose one line already names the file print no details.
#define MRVLDR_NAMED_FILE_EXCEPTION(cls)                                                           \
    class cls : public file_exception                                                              \
    {                                                                                              \
      public:                                                                                      \
        using file_exception::file_exception;                                                      \
                                                                                                   \
      protected:                                                                                   \
        void message() const override;                                                             \
        void details() const override {}                                                           \
    }

MRVLDR_FILE_EXCEPTION(open_file_exception);
MRVLDR_FILE_EXCEPTION(getgeo_file_exception);
MRVLDR_FILE_EXCEPTION(getblock_file_exception);
MRVLDR_FILE_EXCEPTION(getblocksize_file_exception);
MRVLDR_FILE_EXCEPTION(stat_file_exception);
MRVLDR_FILE_EXCEPTION(seek_file_exception);
MRVLDR_FILE_EXCEPTION(read_file_exception);
MRVLDR_FILE_EXCEPTION(write_file_exception);
MRVLDR_NAMED_FILE_EXCEPTION(read_less_exception);
MRVLDR_NAMED_FILE_EXCEPTION(write_less_exception);
MRVLDR_NAMED_FILE_EXCEPTION(file_not_bootsector_exception);
MRVLDR_NAMED_FILE_EXCEPTION(file_not_mbr_exception);
MRVLDR_NAMED_FILE_EXCEPTION(mbr_not_contain_sign_exception);
// A file named for the map that is the map itself, the one being built or
// the one it replaces: its blocks are free once the run is over.
MRVLDR_NAMED_FILE_EXCEPTION(file_is_map_exception);
// A device, folder or pipe named where the map needs a file.
MRVLDR_NAMED_FILE_EXCEPTION(not_regular_file_exception);
// A device that a name lookup led to, which nobody named and which is
// neither the map's partition nor its disk.
MRVLDR_NAMED_FILE_EXCEPTION(device_not_permitted_exception);

#undef MRVLDR_FILE_EXCEPTION
#undef MRVLDR_NAMED_FILE_EXCEPTION

class rename_exception : public common_exception
{
  public:
    rename_exception(std::string from, std::string to);
    void print() const override;

  private:
    std::string from_, to_;
};

class dev_name_exception : public common_exception
{
  public:
    explicit dev_name_exception(uint64_t device) : device_(device) {}
    void print() const override;

  private:
    uint64_t device_;
};

#define MRVLDR_PLAIN_EXCEPTION(cls)                                                                \
    class cls : public common_exception                                                            \
    {                                                                                              \
      public:                                                                                      \
        void print() const override;                                                               \
    }

MRVLDR_PLAIN_EXCEPTION(loader_too_large_exception);
MRVLDR_PLAIN_EXCEPTION(overflow_FS_map_exception);
MRVLDR_PLAIN_EXCEPTION(loader_damaged_exception);
MRVLDR_PLAIN_EXCEPTION(determine_mbr_exception);
MRVLDR_PLAIN_EXCEPTION(get_bios_number_exception);

#undef MRVLDR_PLAIN_EXCEPTION
