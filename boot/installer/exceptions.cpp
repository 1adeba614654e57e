#include "exceptions.h"

#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

file_exception::file_exception(std::string name) : name_(std::move(name)), errno_(errno) {}

void file_exception::print() const
{
    message();
    details();
}

void file_exception::details() const
{
    std::fprintf(stderr, msg::file_details, name_.c_str(), std::strerror(errno_));
}

void open_file_exception::message() const
{
    std::fputs(msg::open_file, stderr);
}
void getgeo_file_exception::message() const
{
    std::fputs(msg::getgeo_file, stderr);
}
void getblock_file_exception::message() const
{
    std::fputs(msg::getblock_file, stderr);
}
void getblocksize_file_exception::message() const
{
    std::fputs(msg::getblocksize_file, stderr);
}
void stat_file_exception::message() const
{
    std::fputs(msg::stat_file, stderr);
}
void seek_file_exception::message() const
{
    std::fputs(msg::seek_file, stderr);
}
void read_file_exception::message() const
{
    std::fputs(msg::read_file, stderr);
}
void write_file_exception::message() const
{
    std::fputs(msg::write_file, stderr);
}

void read_less_exception::message() const
{
    std::fprintf(stderr, msg::read_less, name().c_str());
}
void write_less_exception::message() const
{
    std::fprintf(stderr, msg::write_less, name().c_str());
}
void file_not_bootsector_exception::message() const
{
    std::fprintf(stderr, msg::file_not_bootsector, name().c_str());
}
void file_not_mbr_exception::message() const
{
    std::fprintf(stderr, msg::file_not_mbr, name().c_str());
}
void mbr_not_contain_sign_exception::message() const
{
    std::fprintf(stderr, msg::mbr_not_contain_sign, name().c_str());
}
void file_is_map_exception::message() const
{
    std::fprintf(stderr, msg::file_is_map, name().c_str());
}
void not_regular_file_exception::message() const
{
    std::fprintf(stderr, msg::not_regular_file, name().c_str());
}
void device_not_permitted_exception::message() const
{
    std::fprintf(stderr, msg::device_not_permitted, name().c_str());
}

rename_exception::rename_exception(std::string from, std::string to)
    : from_(std::move(from)), to_(std::move(to))
{
}

void rename_exception::print() const
{
    std::fprintf(stderr, msg::rename, from_.c_str(), to_.c_str());
}

void dev_name_exception::print() const
{
    std::fprintf(stderr, msg::dev_name, unsigned((device_ >> 8) & 0xFF), unsigned(device_ & 0xFF));
}

void loader_too_large_exception::print() const
{
    std::fputs(msg::loader_too_large, stderr);
}
void overflow_FS_map_exception::print() const
{
    std::fputs(msg::overflow_FS_map, stderr);
}
void loader_damaged_exception::print() const
{
    std::fputs(msg::loader_damaged, stderr);
}
void determine_mbr_exception::print() const
{
    std::fputs(msg::determine_mbr, stderr);
}
void get_bios_number_exception::print() const
{
    std::fputs(msg::get_bios_number, stderr);
}
