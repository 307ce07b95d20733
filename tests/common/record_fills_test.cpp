// Log records filled from paths and stat records, path aliases, and the text callback of the options record.
#include "common/cmd_params.h"
#include "common/log_record.h"
#include "common/path_alias.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::temp_tree;

// Tests filling a log record from a path or a stat record, the path alias lookup in the options
// record, and call_text_callback, which converts wide text to UTF-8 for the log-sink callback. The
// path form adds to content_flags and keeps the held note when given an empty one. The stat form
// starts the flags over and takes the note as given.
TEST(LogRecordFill, FromPathAndStat)
{
    temp_tree t;
    const std::string file = t.file("f.txt", "12345");
    const std::string dir = t.dir("d");

    log_record r;
    ASSERT_TRUE(r.set_from_path(file, "note"));
    EXPECT_EQ(r.path, file);
    EXPECT_EQ(r.size, 5u);
    EXPECT_EQ(r.content_flags, 2u);
    EXPECT_EQ(r.note, "note");
    // The flags grow with each fill; an empty note leaves the one held.
    ASSERT_TRUE(r.set_from_path(dir, ""));
    // A directory adds 10 to the 2 already held.
    EXPECT_EQ(r.content_flags, 2u + 8u + 2u);
    EXPECT_EQ(r.note, "note");
    EXPECT_FALSE(r.set_from_path(t.path("missing"), "x"));

    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    ASSERT_TRUE(r.set_from_stat(dir, &st, ""));
    // The stat form resets the flags, which gives 10 for a directory, and replaces the note with
    // the empty one.
    EXPECT_EQ(r.content_flags, 10u);
    EXPECT_EQ(r.is_dir, 1);
    EXPECT_EQ(r.inode, static_cast<u64>(st.st_ino));
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(r.path, dir);

    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    log_record built(file, &st, "n");
    EXPECT_EQ(built.content_flags, 2u);
    EXPECT_EQ(built.is_dir, 0);
    EXPECT_EQ(built.size, 5u);
    EXPECT_EQ(built.modified, static_cast<u64>(st.st_mtime));

    // Without a stat record the file system is asked; an empty path is refused after the reset.
    ASSERT_TRUE(r.set_from_stat(std::wstring(L"") + std::wstring(file.begin(), file.end()), nullptr, "z"));
    EXPECT_EQ(r.content_flags, 2u);
    EXPECT_FALSE(r.set_from_stat(std::string(), &st, "z"));
    EXPECT_EQ(r.content_flags, 0u);
    EXPECT_EQ(r.path, "");
}

TEST(PathAlias, WholePathsAndPrefixes)
{
    cmd_params p;
    std::string out = "stale";
    const std::string path = "C:\\Data\\x.txt";
    // With no aliases, the input path itself is returned by reference and out is cleared.
    EXPECT_EQ(&apply_path_alias(p, out, path), &path);
    EXPECT_EQ(out, "");

    p.alias_paths["c:\\data"] = "/mnt/d";
    p.alias_paths["c:\\data\\deeper"] = "/mnt/deep";
    p.aliases["c:\\data\\whole.txt"] = "/w.txt";
    // Prefix keys match regardless of case, and the rest of the path, separator included, is kept
    // unchanged; the deeper key is the one used for the deeper path.
    EXPECT_EQ(apply_path_alias(p, out, path), "/mnt/d\\x.txt");
    EXPECT_EQ(apply_path_alias(p, out, "C:\\DATA\\Deeper\\y"), "/mnt/deep\\y");
    // A whole-path alias matches the full path regardless of case.
    EXPECT_EQ(apply_path_alias(p, out, "C:\\Data\\Whole.TXT"), "/w.txt");
    EXPECT_EQ(apply_path_alias(p, out, "D:\\other"), "D:\\other");
    EXPECT_EQ(apply_path_alias(p, out, "c:\\data"), "c:\\data");  // a key must be shorter than the path
    EXPECT_EQ(apply_path_alias(p, out, ""), "");
}

TEST(TextCallback, CalledWithNameTextValueAndRecord)
{
    struct seen_t {
        std::string name, text;
        u64 value = 0;
        bool record = false;
        bool code = true;
        void* context = nullptr;
    };
    static seen_t seen;
    cmd_params p;
    // With no callback installed, the result is -1.
    EXPECT_EQ(cmd_params::call_text_callback(p, "n", L"t", 1), -1);
    p.log_sink_fn = [](void* ctx, const std::string& name, std::string* text, u64* value, log_record* rec,
                       u32* code) -> i32 {
        seen.context = ctx;
        seen.name = name;
        seen.text = text ? *text : "";
        seen.value = value ? *value : 0;
        seen.record = rec != nullptr;
        seen.code = code != nullptr;
        return 42;
    };
    EXPECT_EQ(cmd_params::call_text_callback(p, "n", L"t", 1), -1);  // installed but not enabled
    p.log_sink_on = 1;
    int ctx = 0;
    p.log_sink_ctx = &ctx;
    // An empty name gives -1 without calling the callback.
    EXPECT_EQ(cmd_params::call_text_callback(p, "", L"t", 1), -1);
    // The wide text is passed as UTF-8, with é taking two bytes, together with the context pointer
    // and the value; no code pointer is passed.
    EXPECT_EQ(cmd_params::call_text_callback(p, "field", L"caf\u00e9", 7), 42);
    EXPECT_EQ(seen.context, &ctx);
    EXPECT_EQ(seen.name, "field");
    EXPECT_EQ(seen.text, "caf\xC3\xA9");
    EXPECT_EQ(seen.value, 7u);
    EXPECT_FALSE(seen.record);
    EXPECT_FALSE(seen.code);
    // Once current_record has a size set, the record pointer is passed as well.
    p.current_record.size = 3;
    EXPECT_EQ(cmd_params::call_text_callback(p, "field", L"", 0), 42);
    EXPECT_TRUE(seen.record);
}
