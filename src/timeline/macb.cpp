// MACB records: labels, further change times, Unix-second forms, and grouping the times into timeline rows.
#include "timeline/macb.h"

#include "nv/nv_time_checked.h"

namespace {

const i64 EPOCH_1970 = static_cast<i64>(nv::FT_EPOCH_1970);
const i64 SECOND = static_cast<i64>(nv::TICKS_PER_SECOND);

// Whole seconds since 1970 of a FILETIME tick count; 0 before 1970.
u64 unix_of_ticks(i64 ticks) { return ticks >= EPOCH_1970 ? static_cast<u64>((ticks - EPOCH_1970) / SECOND) : 0; }

// Turns one value of timestamp kind `kind` into whole Unix seconds. 0 means absent and stays 0,
// and a failed conversion or a time before 1970 also gives 0. Unlisted kinds, Unix seconds among
// them, pass through unchanged.
u64 as_unix(u64 v, u32 kind)
{
    if (v == 0) return 0;
    const i64 sv = static_cast<i64>(v);
    i64 t;
    switch (kind) {
    case nv::TK_FILETIME:
        // A value too large for i64 turns negative in the cast above and is treated as absent.
        return sv > 0 ? unix_of_ticks(sv) : 0;
    case nv::TK_CHROME:
        // Microseconds since 1601 times 10 gives FILETIME ticks; an overflowing multiply or a
        // negative product gives 0.
        return nv::checked::mul(sv, static_cast<i64>(10), t) && t >= 0 ? unix_of_ticks(t) : 0;
    case nv::TK_FIREFOX: {
        i64 r;
        // Rebuilds ticks since 1970 through the checked helper, from the leftover microseconds
        // times 10 and the whole seconds scaled by SECOND; failure or a negative sum gives 0.
        if (!nv::checked::mul_add((sv % 1000000) * 10, sv / 1000000, SECOND, r) || r < 0) return 0;
        return static_cast<u64>(r / SECOND);
    }
    case nv::TK_SAFARI: {
        // Values below 2^32 are taken as seconds since 2001 and larger ones as nanoseconds:
        // 700000000000000000 becomes 700000000 after the division. Either way, the 1970-to-2001
        // offset is then added.
        const u64 s = v < (1ULL << 32) ? v : v / 1000000000ULL;
        return s + nv::SECONDS_1970_TO_2001;
    }
    default:
        return v;
    }
}

// Bounds-checked lookup in the extra text lists, which can be shorter than extra_times. Past the
// end it returns a static empty string, so the reference stays valid.
const std::string& at(const std::vector<std::string>& list, size_t i)
{
    static const std::string empty;
    return i < list.size() ? list[i] : empty;
}

// One row while it is assembled.
struct row_builder {
    // Held by reference, so the builder must not outlive the input whose name it reads.
    const macb_input& in;
    // flags gets one character per slot, in M, A, C, B order; annotation holds either labels
    // joined by "; " or the name with the bracketed flags.
    std::string flags, annotation, source, filename;
    bool has_label = false;

    explicit row_builder(const macb_input& input) : in(input) {}

    void add_label(const std::string& label)
    {
        if (has_label) annotation += "; ";
        annotation += label;
        has_label = true;
    }
    // Starts a row: dots fill the slots before its first letter, so ".." and 'C' give "..C". A
    // non-empty label replaces the annotation; otherwise, when there is a name, the annotation
    // starts the bracketed form.
    void open(const char* dots, char letter, const std::string& label)
    {
        flags += dots;
        flags += letter;
        if (!label.empty()) {
            annotation = label;
            has_label = true;
        } else if (!in.name.empty()) {
            annotation = in.name + " [" + dots + letter;
        }
    }
    void present(char letter, const std::string& label)
    {
        flags += letter;
        if (!label.empty())
            add_label(label);
        else if (!in.name.empty())
            annotation += letter;
    }
    void absent()
    {
        flags += '.';
        if (!in.name.empty()) annotation += '.';
    }
    void close()
    {
        if (!in.name.empty()) annotation += ']';
    }
};

}  // namespace

void macb_input::clear()
{
    m = a = c = b = 0;
    m_label.clear();
    a_label.clear();
    c_label.clear();
    b_label.clear();
    name.clear();
    kind = nv::TK_FILETIME;
    tag = 0;
    extra_times.clear();
    extra_text.clear();
    extra_source.clear();
    extra_filename.clear();
    extra_used.clear();
}

void macb_input::set_times(u64 m_value, u64 a_value, u64 c_value, u64 b_value, u32 value_kind)
{
    m = m_value;
    a = a_value;
    c = c_value;
    b = b_value;
    kind = value_kind;
}

void macb_input::set_times_as_unix(u64 m_value, u64 a_value, u64 c_value, u64 b_value, u32 value_kind)
{
    // Only the five listed kinds are converted, and the stored kind becomes TK_UNIX; any other
    // kind leaves times and kind unchanged.
    switch (value_kind) {
    case nv::TK_FILETIME: case nv::TK_CHROME: case nv::TK_FIREFOX: case nv::TK_UNIX: case nv::TK_SAFARI:
        set_times(as_unix(m_value, value_kind), as_unix(a_value, value_kind), as_unix(c_value, value_kind),
                  as_unix(b_value, value_kind), nv::TK_UNIX);
        break;
    default:
        break;
    }
}

void macb_input::set_default_labels() { set_labels("Last Modified", "Last Access", "Metadata Changed", "Created"); }

void macb_input::set_labels(const std::string& m_text, const std::string& a_text, const std::string& c_text,
                            const std::string& b_text)
{
    m_label = m_text;
    a_label = a_text;
    c_label = c_text;
    b_label = b_text;
}

void macb_input::add_extra_time(u64 filetime, const std::string& text, const std::string& source,
                                const std::string& filename)
{
    // Keep the five lists in step even when a caller filled some of them directly.
    const size_t n = extra_times.size();
    // Resizing truncates or pads each text list to the length of extra_times, so the loop and the
    // pushes below keep all five lists index-aligned.
    extra_text.resize(n);
    extra_source.resize(n);
    extra_filename.resize(n);
    extra_used.resize(n, 0);
    bool found = false;
    // Every index holding the same time gets the new texts, so duplicates placed directly in
    // extra_times each receive them.
    for (size_t i = 0; i < n; ++i) {
        if (extra_times[i] != filetime) continue;
        found = true;
        auto join = [](std::string& into, const std::string& add) {
            // Skips empty texts and any text already present as a substring: adding "log" to
            // "syslog" changes nothing.
            if (add.empty() || into.find(add) != std::string::npos) return;
            if (!into.empty()) into += "; ";
            into += add;
        };
        join(extra_text[i], text);
        join(extra_source[i], source);
        join(extra_filename[i], filename);
    }
    if (found) return;
    extra_times.push_back(filetime);
    extra_text.push_back(text);
    extra_source.push_back(source);
    extra_filename.push_back(filename);
    extra_used.push_back(0);
}

void macb_output::clear()
{
    kind = nv::TK_FILETIME;
    value = 0;
    time.clear();
    macb.clear();
    text.clear();
    tag = 0;
    labels.clear();
    source.clear();
    filename.clear();
    user.clear();
    other.clear();
    extra.clear();
    enabled = 0;
}

void macb_build_output(macb_rows& rows, macb_input& in, u32 value_kind)
{
    // The four standard times use value_kind, while further times are always FILETIME; same()
    // compares their filetime fields, so both meet on one scale.
    const nv::time tm(in.m, value_kind), ta(in.a, value_kind), tc(in.c, value_kind), tb(in.b, value_kind);
    const size_t n = in.extra_times.size();
    // Pads extra_used so every further time has a flag; times marked by an earlier call stay used
    // and get no row.
    in.extra_used.resize(n, 0);
    std::vector<nv::time> extra;
    extra.reserve(n);
    for (u64 v : in.extra_times) extra.emplace_back(v, static_cast<u32>(nv::TK_FILETIME));

    // Counts unclaimed further times so the absorb loop and the final loop can stop once all are
    // taken.
    size_t remaining = 0;
    for (size_t i = 0; i < n; ++i)
        if (!in.extra_used[i]) ++remaining;
    bool a_done = false, c_done = false, b_done = false;

    auto same = [](const nv::time& x, const nv::time& y) { return x.valid && y.valid && x.filetime == y.filetime; };
    // The further times on t join the row; the count that did.
    auto absorb = [&](row_builder& r, const nv::time& t) {
        size_t taken = 0;
        for (size_t i = 0; i < n && remaining > 0; ++i) {
            if (in.extra_used[i] || !same(extra[i], t)) continue;
            in.extra_used[i] = 1;
            --remaining;
            ++taken;
            if (!at(in.extra_text, i).empty()) r.add_label(at(in.extra_text, i));
            r.source += at(in.extra_source, i);
            r.filename += at(in.extra_filename, i);
        }
        return taken;
    };
    // C from a further time: the letter only, the annotation keeps its own.
    auto c_slot = [&](row_builder& r, const nv::time& t, bool shows_c) {
        // A row that already shows C still absorbs matching further times for their labels and
        // columns, but adds no second letter.
        if (absorb(r, t) > 0 && !shows_c) {
            r.flags += 'C';
            shows_c = true;
        }
        if (!shows_c) r.absent();
    };
    auto emit = [&](const row_builder& r, u64 value, const nv::time& t) {
        macb_output row;
        row.kind = in.kind;
        row.value = value;
        row.time = t;
        row.macb = r.flags;
        row.text = r.annotation;
        row.tag = in.tag;
        row.source = r.source;
        row.filename = r.filename;
        // Rows go into a multimap keyed by the raw value in its own kind, so rows with equal
        // values are all kept.
        rows.emplace(value, row);
    };

    // The M row checks A, C and B against its instant. M = A = B with a distinct C yields "MA.B",
    // and the done flags then skip the A and B rows.
    if (tm.valid && in.m != 0) {
        row_builder r(in);
        r.open("", 'M', in.m_label);
        if (same(ta, tm)) {
            r.present('A', in.a_label);
            a_done = true;
        } else {
            r.absent();
        }
        bool shows_c = false;
        if (same(tc, tm)) {
            r.present('C', in.c_label);
            c_done = shows_c = true;
        }
        c_slot(r, tm, shows_c);
        if (same(tb, tm)) {
            r.present('B', in.b_label);
            b_done = true;
        } else {
            r.absent();
        }
        r.close();
        emit(r, in.m, tm);
    }
    if (!a_done && ta.valid && in.a != 0) {
        row_builder r(in);
        r.open(".", 'A', in.a_label);
        bool shows_c = false;
        if (!c_done && same(tc, ta)) {
            r.present('C', in.c_label);
            c_done = shows_c = true;
        }
        c_slot(r, ta, shows_c);
        if (!b_done && same(tb, ta)) {
            r.present('B', in.b_label);
            b_done = true;
        } else {
            r.absent();
        }
        r.close();
        emit(r, in.a, ta);
    }
    if (!c_done && tc.valid && in.c != 0) {
        row_builder r(in);
        r.open("..", 'C', in.c_label);
        absorb(r, tc);
        if (!b_done && same(tb, tc)) {
            r.present('B', in.b_label);
            b_done = true;
        } else {
            r.absent();
        }
        r.close();
        emit(r, in.c, tc);
    }
    if (!b_done && tb.valid && in.b != 0) {
        row_builder r(in);
        const bool with_c = absorb(r, tb) > 0;
        // Set wholesale: a B row reaches here only when no earlier row took B, and it shows C only
        // when a further time falls on its instant.
        r.flags = with_c ? "..CB" : "...B";
        if (!in.b_label.empty())
            r.add_label(in.b_label);
        else if (!in.name.empty())
            r.annotation += in.name + (with_c ? " [..CB]" : " [...B]");
        emit(r, in.b, tb);
    }
    // Further times that matched no standard time get their own "..C." row, carrying their texts
    // and keyed by their FILETIME value.
    for (size_t i = 0; i < n && remaining > 0; ++i) {
        if (in.extra_used[i]) continue;
        in.extra_used[i] = 1;
        --remaining;
        macb_output row;
        row.kind = in.kind;
        row.value = extra[i].filetime;
        row.time = extra[i];
        row.macb = "..C.";
        row.text = at(in.extra_text, i);
        row.tag = in.tag;
        row.source = at(in.extra_source, i);
        row.filename = at(in.extra_filename, i);
        rows.emplace(row.value, row);
    }
}
