// The shallow JSON-like array reader and the key=value line reader.
#include "nv/nv_json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<u8> bytes_of(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

}  // namespace

TEST(JsonArray, ObjectsAndKeys)
{
    std::vector<json_object> out;
    const std::vector<std::string> keys = {"Name", "size"};
    ASSERT_TRUE(json_parse_array(out, keys, R"([{"name":"a","Size":1},{"name":"b"}])"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].values, (std::vector<std::string>{"a", "1"}));
    EXPECT_EQ(out[1].values, (std::vector<std::string>{"b", ""}));
    EXPECT_EQ(out[0].names, keys);
    EXPECT_EQ(out[0].index.at("name"), 0u);
    EXPECT_EQ(out[0].index.at("size"), 1u);

    // The first of two equal keys keeps its position.
    ASSERT_TRUE(json_parse_array(out, {"k", "K"}, R"([{"k":"v"}])"));
    EXPECT_EQ(out[0].index.size(), 1u);
    EXPECT_EQ(out[0].index.at("k"), 0u);

    // No "[": the whole text is one object. "[" without "{": nothing.
    ASSERT_TRUE(json_parse_array(out, {"a"}, R"({"a":"x"})"));
    EXPECT_EQ(out[0].values[0], "x");
    EXPECT_FALSE(json_parse_array(out, {"a"}, "[1, 2]"));
    EXPECT_TRUE(out.empty());

    // An object is still listed when no key was asked for, with no names.
    ASSERT_TRUE(json_parse_array(out, {}, "[{}]"));
    EXPECT_TRUE(out[0].names.empty());
}

TEST(JsonArray, SplittingByBraceCount)
{
    std::list<std::string> parts;
    struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {R"([{"a":{"b":1}},{"c":2}])", {R"({"a":{"b":1}})", R"({"c":2})"}},
        {R"({"x":1} [])", {R"({"x":1} [])"}},  // a "{" before the first "["
        {"no brackets", {"no brackets"}},
        {R"([{"a":1}, {"b":2)", {R"({"a":1})"}},  // an unclosed object is dropped
        {"[{{{{{{{{{{", {}},
        {"[}}}{}", {}},  // stray closings keep the counts apart
    };
    for (const auto& c : cases) {
        const bool ok = json_split_array(parts, c.text);
        EXPECT_EQ(ok, !c.parts.empty()) << c.text;
        EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.parts) << c.text;
    }
}

TEST(JsonArray, ValueEnds)
{
    std::vector<std::string> values;
    struct {
        const char* object;
        const char* key;
        const char* value;
    } cases[] = {
        {R"({"a":"x,y","b":"z"})", "a", "x,y"},        // a quoted comma is kept when a later key follows
        {R"({"a":"x,y"})", "a", "x,y"},                // the closing quote lies after the comma
        {R"({"a":5})", "a", "5"},                      // cut before "}"
        {R"({"o":{"p":1},"q":2})", "o", "{\"p\":1"},   // the "}" before a following key is left out
        {R"({"a" : 7, "b":1})", "A", "7"},             // keys compare ignoring case
        {R"({"a":"never closed)", "a", ""},
        {R"({"b":1})", "a", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(json_values_for_keys(values, {c.key}, c.object));
        EXPECT_EQ(values[0], c.value) << c.object;
    }
    EXPECT_FALSE(json_values_for_keys(values, {"a"}, ""));
    EXPECT_FALSE(json_values_for_keys(values, {}, "{}"));
    EXPECT_TRUE(values.empty());
    ASSERT_TRUE(json_values_for_keys(values, {"", "a"}, R"({"a":1})"));
    EXPECT_EQ(values, (std::vector<std::string>{"", "1"}));
}

TEST(JsonArray, ArrayValuedKeys)
{
    std::vector<std::string> values;
    EXPECT_TRUE(json_array_values_for_keys(values, {"items", "none"}, R"({"items": [{"a":1},{"b":2}], "x":1})"));
    EXPECT_EQ(values[0], R"(items": [{"a":1},{"b":2})");
    EXPECT_EQ(values[1], "");
    // An occurrence without "[" close to its colon is passed over for a later one.
    EXPECT_TRUE(json_array_values_for_keys(values, {"k"}, R"({"k":   [1], "k":[{}]})"));
    EXPECT_EQ(values[0], R"(k":[{})");
    // No "}" shortly before the "]".
    EXPECT_FALSE(json_array_values_for_keys(values, {"k"}, R"({"k":[1,2,3,4,5,6]})"));
}

TEST(JsonArray, CraftedRunsStayLinear)
{
    // Many openings without a closing bracket, and many keys without a value end.
    std::string text = "[";
    for (int i = 0; i < 200000; ++i) text += R"("k":[)";
    std::vector<std::string> values;
    EXPECT_FALSE(json_array_values_for_keys(values, {"k"}, text));
    std::string keys;
    for (int i = 0; i < 200000; ++i) keys += R"("k":)";
    EXPECT_TRUE(json_values_for_keys(values, {"k"}, keys));
    EXPECT_EQ(values[0], "");
}

TEST(JsonWriter, MapAndKeyValueLines)
{
    std::ostringstream os;
    write_json_map(os, {{"b", "2"}, {"a", "1"}}, ',');
    EXPECT_EQ(os.str(), R"("a":"1", "b":"2")");
    std::ostringstream empty;
    write_json_map(empty, {}, ',');
    EXPECT_EQ(empty.str(), "");

    std::map<std::string, std::string> kv;
    ASSERT_TRUE(parse_key_value_lines(kv, bytes_of("a=1\r\nb\n a=2 \nc=x=y\n")));
    EXPECT_EQ(kv, (std::map<std::string, std::string>{{"a", "1"}, {"c", "x=y"}}));
    EXPECT_FALSE(parse_key_value_lines(kv, bytes_of("")));
    EXPECT_FALSE(parse_key_value_lines(kv, bytes_of("no pairs\n")));
    EXPECT_TRUE(kv.empty());
}
