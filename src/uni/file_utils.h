// Whole-file utilities by name: read, test, create, delete, rename, move, wipe, absolute/relative paths, BOMs.
#pragma once
#include "base/types.h"
#include "nv/name_filter.h"

#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace nvportdir {
class subdir_node;
class subdir_node_utf16;
}  // namespace nvportdir

// Whole files and path tests
bool read_file(std::vector<u8>& out, const std::string& path, u32 max_bytes);
bool read_file_w(std::vector<u8>& out, const std::wstring& path, u32 max_bytes);
bool file_exists(const std::string& path);
bool file_exists_w(const std::wstring& path);
bool is_dir_path(const std::string& path);
bool is_dir_path_w(const std::wstring& path);
namespace uni {
u64 get_file_inode(const std::wstring& path);
u64 get_file_inode_utf8(const std::string& path);
// True when both paths exist and name one file (same device and inode), through links and aliases.
bool same_file(const std::string& a, const std::string& b);
}  // namespace uni
bool get_size_mode_times_w(const std::wstring& path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed);
bool get_size_mode_times(const std::string& path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed);
bool get_size_mode_times_cstr(const char* path, u64& size, u32& mode, u64& changed, u64& modified, u64& accessed);
bool get_size_mode_filetimes_w(const std::wstring& path, u64& size, u32& mode, u64& changed, u64& modified,
                               u64& accessed);
bool get_size_mode_filetimes(const std::string& path, u64& size, u32& mode, u64& changed, u64& modified,
                             u64& accessed);

// Folders and writing files. The process's file-creation mask is left as the user set it.
bool create_dir(const std::string& path);
bool create_dir_w(const std::wstring& path);
bool create_dir_path(std::string& path);
bool create_dir_path_w(const std::wstring& path);
bool write_file(const char* path, const void* data, u32 length);
bool write_file_w(const wchar_t* path, const void* data, u32 length);
bool fopen_w(std::FILE*& out, const std::wstring& path, bool write, u64 unused, bool create, bool binary);
bool fopen_w_write(std::FILE*& out, const std::wstring& path, bool binary);
bool fopen_w_read(std::FILE*& out, const std::wstring& path, bool binary);

// Deleting, renaming and moving act on the names given. A rename never replaces an existing file.
bool delete_file(const std::string& path);
bool delete_file_w(const std::wstring& path);
bool rename_file(const std::string& from, const std::string& to, bool absolute);
bool rename_file_w(const std::wstring& from, const std::wstring& to);
bool move_file_to_folder(std::string& out, const std::string& folder, const std::string& file);
bool move_into_own_folder(std::string& out, const std::string& file, const std::vector<std::string>& words,
                          bool move_related);

// Wiping and secure deletion: regular files only, never through a symbolic link, every write checked.
bool zero_file(const std::string& path);
bool wipe_file_w(const std::wstring& path, bool unused);
bool wipe_file(const std::string& path, bool unused);
bool wipe_file_stamped_w(const std::wstring& path, const std::vector<u8>& marker, bool unused);
bool wipe_file_stamped(const std::string& path, const std::vector<u8>& marker, bool unused);
// Cuts a file to one byte so its old length goes with its content; the temporary folder deleted files pass through.
bool truncate_to_marker_byte(const std::string& path);
std::string temp_folder();
bool secure_delete_file(const std::wstring& path);

// Paths
std::string get_cwd();
std::wstring get_cwd_w();
std::string make_absolute_path(std::string path, char separator);
std::wstring make_absolute_path_w(const std::wstring& path, wchar_t separator);
bool relative_path(std::string& out, const std::string& base, const std::string& target, i32 max_length);
std::string get_exe_path();
std::wstring get_exe_path_w();
bool list_alternate_streams(std::vector<std::string>& out, const std::string& path);

// Byte-order marks: the caller guarantees as many readable bytes as the mark is long.
bool is_bom_utf8(const u8* p);
bool is_bom_utf16le(const u8* p);
bool is_bom_utf16be(const u8* p);
bool is_bom_utf32le(const u8* p);
bool is_bom_utf32be(const u8* p);
bool is_bom_utf7(const u8* p);
bool is_bom_utf_ebcdic(const u8* p);
bool is_bom_scsu(const u8* p);
bool is_bom_bocu1(const u8* p);

// Small operations
u64 output_stream_size(std::ostream& out);
u64 input_stream_size(std::istream& in);
void copy_subdir_node_utf16(nvportdir::subdir_node_utf16& out, const nvportdir::subdir_node& in);
bool string_equal(const std::string& a, const std::string& b);
bool string_less(const std::string& a, const std::string& b);
bool clear_string_vector(std::vector<std::string>& v);
bool path_stub(std::string& out);
