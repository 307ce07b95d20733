// A shallow reader of JSON-like arrays of objects (values of chosen keys found by text search) and key=value lines.
#include "nv/nv_json.h"

#include "nv/nv_string.h"

namespace {

const size_t npos = std::string::npos;

std::string key_pattern(const std::string& key)
{
    // The key is lower-cased to match the lowered text, and quoted so that "id" does not match
    // inside "pid".
    std::string lowered(key);
    string_to_lower(lowered);
    return "\"" + lowered + "\"";
}

// Where the value starting at v ends, or npos when nothing closes it.
size_t value_end(const std::string& text, size_t v)
{
    // A value normally ends where the next key starts. A '}' just before that comma is left out,
    // so "5}," gives "5".
    const size_t comma_quote = text.find(",\"", v);
    if (comma_quote != npos) return comma_quote > v && text[comma_quote - 1] == '}' ? comma_quote - 1 : comma_quote;
    const size_t comma = text.find(',', v);
    if (comma != npos) {
        const size_t open = text.find('"', v);
        // Without a following key, a quoted string that holds the comma runs to its closing quote:
        // after `"a":"x,y"}` the end comes just past the second quote.
        if (open != npos && open < comma) {
            const size_t close = text.find('"', open + 1);
            if (close != npos && close > comma) return close + 1;
        }
        return comma;
    }
    // With no comma at all, the value runs to the next '}'.
    return text.find('}', v);
}

// Empties values to one slot per key and gives the lower-cased text to search; false for nothing to search.
bool start_search(std::vector<std::string>& values, const std::vector<std::string>& keys, const std::string& text,
                  std::string& lowered)
{
    values.clear();
    if (text.empty() || keys.empty()) return false;
    // There is one slot per key, so values[k] always belongs to keys[k] and stays "" when the key
    // is absent.
    values.resize(keys.size());
    lowered = text;
    string_to_lower(lowered);
    return true;
}

}  // namespace

void json_object::clear()
{
    names.clear();
    values.clear();
    index.clear();
}

namespace {

// Hands each object's text of an array to take(std::string), in order; false when the text holds none.
template <typename Take>
bool for_each_object_text(const std::string& text, Take take)
{
    const size_t bracket = text.find('[');
    const size_t first_brace = text.find('{');
    // Without a '[', or with a '{' before it, the whole text counts as one object and is handed
    // over as it is, even when it holds no brace.
    if (bracket == npos || (first_brace != npos && first_brace < bracket)) {
        take(text);
        return true;
    }
    if (first_brace == npos) return false;
    // An object ends when the closing braces equal the opening ones counted from its first '{',
    // and the counts restart for the next object. For example, [{"a":{"b":1}},{"c":2}] gives the
    // two outer objects.
    u64 opens = 0, closes = 0;
    size_t start = npos;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && i >= first_brace) {
            if (start == npos) start = i;
            ++opens;
        } else if (c == '}') {
            ++closes;
            if (opens == closes && start != npos) {
                take(text.substr(start, i + 1 - start));
                any = true;
                opens = closes = 0;
                start = npos;
            }
        }
    }
    return any;
}

}  // namespace

bool json_split_array(std::list<std::string>& out, const std::string& text)
{
    out.clear();
    // Each object text is moved into the list.
    return for_each_object_text(text, [&](std::string object_text) { out.push_back(std::move(object_text)); });
}

bool json_values_for_keys(std::vector<std::string>& values, const std::vector<std::string>& keys,
                          const std::string& object_text)
{
    std::string lowered;
    if (!start_search(values, keys, object_text, lowered)) return false;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].empty()) continue;
        const std::string pattern = key_pattern(keys[k]);
        // A later occurrence cannot do better: the colon and the value ends are searched for from further on.
        const size_t p = lowered.find(pattern);
        if (p == npos) continue;
        // The colon may lie any distance after the key.
        const size_t colon = lowered.find(':', p + pattern.size());
        if (colon == npos) continue;
        const size_t end = value_end(lowered, colon + 1);
        if (end == npos) continue;
        // Positions come from the lowered copy but the characters come from object_text, so the
        // value keeps its case.
        values[k].assign(object_text, colon + 1, end - colon - 1);
        strip_quotes(values[k]);
    }
    return true;
}

bool json_array_values_for_keys(std::vector<std::string>& values, const std::vector<std::string>& keys,
                                const std::string& text)
{
    std::string lowered;
    if (!start_search(values, keys, text, lowered)) return false;
    bool found = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].empty()) continue;
        const std::string pattern = key_pattern(keys[k]);
        // The next ']' after a position, remembered so crafted runs of openings cost one pass.
        size_t next_close = 0;
        bool close_known = false;
        for (size_t pos = 0;;) {
            const size_t p = lowered.find(pattern, pos);
            if (p == npos) break;
            // The next search starts one past this match, so each occurrence is tried in turn.
            pos = p + 1;
            const size_t after = p + pattern.size();
            size_t colon = npos;
            // The colon may follow the key's closing quote after up to two other characters, as in
            // `"k" :`.
            for (size_t i = after; i <= after + 2 && i < lowered.size(); ++i) {
                if (lowered[i] == ':') {
                    colon = i;
                    break;
                }
            }
            if (colon == npos) continue;
            size_t open = npos;
            // The '[' must come directly after the colon or one character later.
            for (size_t i = colon + 1; i <= colon + 2 && i < lowered.size(); ++i) {
                if (lowered[i] == '[') {
                    open = i;
                    break;
                }
            }
            if (open == npos) continue;
            // The cached ']' is searched for again only when none is known yet or when it lies
            // before this '['.
            if (!close_known || (next_close != npos && next_close < open)) {
                next_close = lowered.find(']', open);
                close_known = true;
            }
            // No ']' follows here, so no later occurrence can have one either.
            if (next_close == npos) break;
            bool brace_near = false;
            // A '}' must lie among the five characters before ']' and after '[', as in `[{"a":1}
            // ]`; this is what marks the array as holding objects.
            for (size_t i = next_close; i > open && next_close - i < 5; --i) {
                if (lowered[i - 1] == '}') {
                    brace_near = true;
                    break;
                }
            }
            if (!brace_near) continue;
            // The value runs from the key's opening quote up to, but not including, the ']'.
            values[k].assign(text, p, next_close - p);
            strip_quotes(values[k]);
            found = true;
            break;
        }
    }
    return found;
}

bool json_parse_array(std::vector<json_object>& out, const std::vector<std::string>& keys, const std::string& text)
{
    out.clear();
    // Counted first so the objects are placed once: growing the list would hold two copies of it at its end.
    size_t count = 0;
    // The counting pass also returns false when no object is found.
    if (!for_each_object_text(text, [&](const std::string&) { ++count; })) return false;
    out.reserve(count);
    for_each_object_text(text, [&](const std::string& object_text) {
        out.emplace_back();
        json_object& obj = out.back();
        // When the search fails, for example with no keys, the object stays empty but still counts
        // toward a true result.
        if (!json_values_for_keys(obj.values, keys, object_text)) return;
        obj.names = keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string lowered(keys[i]);
            // A key that repeats after lower-casing keeps its first position, because emplace does
            // not overwrite.
            obj.index.emplace(string_to_lower(lowered), static_cast<u32>(i));
        }
    });
    return !out.empty();
}

void write_json_map(std::ostream& os, const std::map<std::string, std::string>& pairs, char sep)
{
    std::vector<std::string> keys, values;
    // The map's key order fixes the order in which the pairs are written.
    for (const auto& kv : pairs) {
        keys.push_back(kv.first);
        values.push_back(kv.second);
    }
    write_json_pairs(os, keys, values, sep);
}

bool parse_key_value_lines(std::map<std::string, std::string>& out, const std::vector<u8>& text)
{
    out.clear();
    for_each_vector_line(text, [&](const std::string& line) {
        const size_t eq = line.find('=');
        // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
        if (eq != npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    });
    return !out.empty();
}
