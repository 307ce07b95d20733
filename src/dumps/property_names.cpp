// Names of well-known class identifiers and property keys, built once on first use.
#include "dumps/property_names.h"

#include <cstring>
#include <new>

namespace {

// The key is the GUID's 16 bytes as laid out in memory. Equal GUIDs therefore give equal keys, and
// map order follows those bytes.
_16_byte_block key_of(const GUID& guid)
{
    _16_byte_block key;
    std::memcpy(key.bytes, &guid, 16);
    return key;
}

struct class_entry {
    GUID clsid;
    const char* name;
};

// Class identifiers paired with the text that clsid_name wraps as "{CLSID_name}".
const class_entry class_table[] = {
    {{0x20d04fe0, 0x3aea, 0x1069, {0xa2, 0xd8, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d}}, "MyComputer"},
    {{0x208d2c60, 0x3aea, 0x1069, {0xa2, 0xd7, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d}}, "NetworkPlaces"},
    {{0x645ff040, 0x5081, 0x101b, {0x9f, 0x08, 0x00, 0xaa, 0x00, 0x2f, 0x95, 0x4e}}, "RecycleBin"},
    {{0x21ec2020, 0x3aea, 0x1069, {0xa2, 0xdd, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d}}, "ControlPanel"},
    {{0x26ee0668, 0xa00a, 0x44d7, {0x93, 0x71, 0xbe, 0xb0, 0x64, 0xc9, 0x86, 0x83}}, "ControlPanelCategories"},
    {{0x871c5380, 0x42a0, 0x1069, {0xa2, 0xea, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d}}, "Internet"},
    {{0x59031a47, 0x3f72, 0x44a7, {0x89, 0xc5, 0x55, 0x95, 0xfe, 0x6b, 0x30, 0xee}}, "UsersFiles"},
    {{0x031e4825, 0x7b94, 0x4dc3, {0xb1, 0x31, 0xe9, 0x46, 0xb4, 0x4c, 0x8d, 0xd5}}, "Libraries"},
    {{0x679f85cb, 0x0220, 0x4080, {0xb2, 0x9b, 0x55, 0x40, 0xcc, 0x05, 0xaa, 0xb6}}, "QuickAccess"},
    {{0x5e5f29ce, 0xe0a8, 0x49d3, {0xaf, 0x32, 0x7a, 0x7b, 0xdc, 0x17, 0x3e, 0x38}}, "WindowsSearch"},
};

struct property_entry {
    GUID fmtid;
    u32 pid;
    // write_property_line shows only name2, from the character after its first underscore, so
    // "System_Document_DateSaved" appears as "Document_DateSaved".
    const char* name1;
    const char* name2;
    const char* name3;
    // Holds the pf_ bits below, which lookup_property_key copies into the property's flag fields.
    u32 flags;
};

constexpr GUID fmtid_summary = {0xf29f85e0, 0x4ff9, 0x1068, {0xab, 0x91, 0x08, 0x00, 0x2b, 0x27, 0xb3, 0xd9}};
constexpr GUID fmtid_document = {0xd5cdd502, 0x2e9c, 0x101b, {0x93, 0x97, 0x08, 0x00, 0x2b, 0x2c, 0xf9, 0xae}};
constexpr GUID fmtid_storage = {0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}};
constexpr GUID fmtid_shell_details = {0x28636aa6, 0x953d, 0x11d2, {0xb5, 0xd6, 0x00, 0xc0, 0x4f, 0xd9, 0x18, 0xd0}};
constexpr GUID fmtid_link = {0xb9b4b3fc, 0x2b51, 0x4a42, {0xb5, 0xd8, 0x32, 0x41, 0x46, 0xaf, 0xcf, 0x25}};
constexpr GUID fmtid_thumbnail = {0x446d16b1, 0x8dad, 0x4870, {0xa7, 0x48, 0x40, 0x2e, 0xa4, 0x3d, 0x78, 0x8c}};

// These are the bit meanings as the dump uses them. pf_a adds "list" after the value, pf_b adds
// "path", pf_hide suppresses the value text, and pf_filetime prints the value as a FILETIME.
// lookup_property_key also decodes bits 0x4 and 0x20, but no entry here sets them.
constexpr u32 pf_a = 0x1, pf_b = 0x2, pf_hide = 0x8, pf_filetime = 0x10;

// Within one format GUID, lookup_property_key finds an entry with a probe that carries only its
// pid. So each pid should appear once per GUID.
const property_entry property_table[] = {
    {fmtid_summary, 2, "PIDSI_TITLE", "System_Title", "title", 0},
    {fmtid_summary, 3, "PIDSI_SUBJECT", "System_Subject", "subject", 0},
    {fmtid_summary, 4, "PIDSI_AUTHOR", "System_Author", "author", 0},
    {fmtid_summary, 5, "PIDSI_KEYWORDS", "System_Keywords", "keywords", 0},
    {fmtid_summary, 6, "PIDSI_COMMENTS", "System_Comment", "comments", 0},
    {fmtid_summary, 7, "PIDSI_TEMPLATE", "System_Document_Template", "template", 0},
    {fmtid_summary, 8, "PIDSI_LASTAUTHOR", "System_Document_LastAuthor", "last author", 0},
    {fmtid_summary, 9, "PIDSI_REVNUMBER", "System_Document_RevisionNumber", "revision number", 0},
    {fmtid_summary, 10, "PIDSI_EDITTIME", "System_Document_TotalEditingTime", "editing time", 0},
    {fmtid_summary, 11, "PIDSI_LASTPRINTED", "System_Document_DatePrinted", "last printed", pf_filetime},
    {fmtid_summary, 12, "PIDSI_CREATE_DTM", "System_Document_DateCreated", "created", pf_filetime},
    {fmtid_summary, 13, "PIDSI_LASTSAVE_DTM", "System_Document_DateSaved", "last saved", pf_filetime},
    {fmtid_summary, 14, "PIDSI_PAGECOUNT", "System_Document_PageCount", "pages", 0},
    {fmtid_summary, 15, "PIDSI_WORDCOUNT", "System_Document_WordCount", "words", 0},
    {fmtid_summary, 16, "PIDSI_CHARCOUNT", "System_Document_CharacterCount", "characters", 0},
    {fmtid_summary, 17, "PIDSI_THUMBNAIL", "System_Thumbnail", "thumbnail", pf_hide},
    {fmtid_summary, 18, "PIDSI_APPNAME", "System_ApplicationName", "application", 0},
    {fmtid_summary, 19, "PIDSI_DOC_SECURITY", "System_Security", "security", 0},
    {fmtid_document, 2, "PIDDSI_CATEGORY", "System_Category", "category", 0},
    {fmtid_document, 14, "PIDDSI_MANAGER", "System_Document_Manager", "manager", 0},
    {fmtid_document, 15, "PIDDSI_COMPANY", "System_Company", "company", 0},
    {fmtid_storage, 2, "PID_STG_DIRECTORY", "System_ItemFolderNameDisplay", "folder", 0},
    {fmtid_storage, 4, "PID_STG_STORAGETYPE", "System_ItemTypeText", "type text", 0},
    {fmtid_storage, 10, "PID_STG_NAME", "System_ItemNameDisplay", "name", 0},
    {fmtid_storage, 12, "PID_STG_SIZE", "System_Size", "size", 0},
    {fmtid_storage, 13, "PID_STG_ATTRIBUTES", "System_FileAttributes", "attributes", pf_a},
    {fmtid_storage, 14, "PID_STG_WRITETIME", "System_DateModified", "modified", pf_filetime},
    {fmtid_storage, 15, "PID_STG_CREATETIME", "System_DateCreated", "created", pf_filetime},
    {fmtid_storage, 16, "PID_STG_ACCESSTIME", "System_DateAccessed", "accessed", pf_filetime},
    {fmtid_shell_details, 11, "PID_ITEMTYPE", "System_ItemType", "item type", 0},
    {fmtid_shell_details, 30, "PID_PARSINGPATH", "System_ParsingPath", "parsing path", pf_b},
    {fmtid_link, 2, "PID_LINK_TARGET", "System_Link_TargetParsingPath", "link target", pf_b},
    {fmtid_thumbnail, 100, "PID_THUMBNAIL_CACHE_ID", "System_ThumbnailCacheId", "thumbnail cache id", pf_hide},
};

// Built on first use; a failed build leaves the table empty and is tried again next time.
template <typename Map, typename Fill>
const Map* built(Map& table, bool& ready, Fill fill)
{
    // ready is set only after fill returns, so a table that failed to build is never handed out as
    // finished.
    if (ready) return &table;
    try {
        fill(table);
        ready = true;
        return &table;
    } catch (const std::bad_alloc&) {
        table.clear();
        return nullptr;
    }
}

}  // namespace

const class_name_map* class_names()
{
    static class_name_map table;
    static bool ready = false;
    return built(table, ready, [](class_name_map& t) {
        // If a GUID were listed twice, emplace would keep the first name.
        for (const class_entry& e : class_table) t.emplace(key_of(e.clsid), e.name);
    });
}

const property_key_map* property_keys()
{
    static property_key_map table;
    static bool ready = false;
    return built(table, ready, [](property_key_map& t) {
        // operator[] creates each format GUID's set the first time that GUID appears, so entries
        // of one GUID need not be adjacent in the table.
        for (const property_entry& e : property_table)
            t[key_of(e.fmtid)].insert(windows_propid(e.pid, e.name1, e.name2, e.name3, e.flags));
    });
}

// Gives other files the same byte-copy key, so their lookups match the keys built here.
_16_byte_block guid_key(const GUID& guid) { return key_of(guid); }
