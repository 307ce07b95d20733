// Dump of dialog templates, classic (DLGTEMPLATE) and extended (DLGTEMPLATEEX), with their controls.
#include "dumps/dialog_dump.h"

#include "base/le_reader.h"
#include "dumps/dump_lines.h"
#include "image/pe_structs.h"
#include "nv/nv_hex_view.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_utf16.h"

#include <exception>
#include <iomanip>
#include <string>

namespace {

// The one line written when a template field runs past the data. Each overrun return in
// output_dialog_template writes it before giving 0.
const char* const overrun_line = "out_metadata of boundary references in resource data";

// Maps a control's class ordinal to a bracketed name, for example 0x82 to " [ Static ]". Any value
// outside 0x80..0x85 gives " [ unk ]".
const char* class_ordinal_name(u16 ordinal)
{
    switch (ordinal) {
    case 0x80: return " [ Button ]";
    case 0x81: return " [ Edit ]";
    case 0x82: return " [ Static ]";
    case 0x83: return " [ List box ]";
    case 0x84: return " [ Scroll bar ]";
    case 0x85: return " [ Combo box ]";
    default: return " [ unk ]";
    }
}

// A rectangle as read from the template: origin x, y and extent cx, cy. The dialog's rectangle is
// kept so item() can test each control's origin against it.
struct rect {
    i32 x = 0, y = 0, cx = 0, cy = 0;
};

// The walk over one template: every read is checked against the bytes, and a read that does
// not fit sets `overrun`, after which the caller writes the overrun line and gives 0.
class dialog_walk {
public:
    // base_ is the file offset of the template's first byte. It is added to every in-template
    // position when printing, so the shown positions are file offsets.
    dialog_walk(const u8* data, u64 size, std::ostream& out, u32 offset) : r_(data, size), out_(out), base_(offset) {}

    // overrun is sticky. Once it is set, u16_at and fits return false even for reads that would
    // fit, so a chain of && calls stops after the first failure.
    bool overrun = false;
    // The cursor: the offset in the template of the next unread field. name, ordinal_or_name and
    // item advance it, and the caller sets it directly.
    u64 p = 0;

    // Returns false when the word at `at` does not fit or an earlier read already overran.
    bool u16_at(u64 at, u16& v)
    {
        if (!r_.u16_at(at, v)) overrun = true;
        return !overrun;
    }
    bool fits(u64 at, u64 count)
    {
        if (!r_.has(at, count)) overrun = true;
        return !overrun;
    }

    // Forces hex and '0' fill on every line, because the walk uses no format guard and coordinate
    // switches to decimal mid-line. The position prints with at least two digits.
    std::ostream& line(u64 at, const char* label)
    {
        out_ << std::hex << std::setfill('0');
        return dump_position(out_, base_ + at, 2) << label;
    }
    // One whole line: position prefix, label, value zero-filled to `digits`, and a line end.
    void number(u64 at, const char* label, u64 value, int digits) { dump_hex(line(at, label), value, digits) << '\n'; }
    // Reads the word as signed 16-bit and prints it both in raw hex and in decimal, for example
    // 0xfff6 as "fff6 [-10]". It uses u16_or with no bounds flag, so callers must already have
    // checked with fits that the bytes are there.
    i32 coordinate(u64 at, const char* label)
    {
        const i16 v = static_cast<i16>(r_.u16_or(at));
        dump_hex(line(at, label), static_cast<u16>(v), 4) << " [" << std::dec << v << "]" << std::hex << '\n';
        return v;
    }
    // Reads four signed words x, y, cx, cy at `at`, then a summary line with the corners. For
    // example, x=10, y=20, cx=100, cy=50 gives "[10,20] [110, 70]".
    rect coordinates(u64 at)
    {
        rect c;
        c.x = coordinate(at, "x:             0x");
        c.y = coordinate(at + 2, "y:             0x");
        c.cx = coordinate(at + 4, "cx:            0x");
        c.cy = coordinate(at + 6, "cy:            0x");
        out_ << std::dec << "         coordinates:   [" << c.x << "," << c.y << "] [" << c.x + c.cx << ", "
             << c.y + c.cy << "]" << std::hex << '\n';
        return c;
    }

    // A NUL-terminated name at p, which must end inside the data; at most 500 units are shown,
    // and the walk goes on after its NUL however long it is.
    bool name(const char* label)
    {
        // The bytes left from p, or 0 when p is already past the end, so the subtraction cannot
        // wrap.
        const u64 avail = p < r_.size() ? r_.size() - p : 0;
        u64 units = 0;
        while (2 * units + 2 <= avail && r_.u16_or(p + 2 * units) != 0) ++units;
        if (!fits(p, 2 * units + 2)) return false;
        // Only the display is capped. The cursor below still skips every unit plus the NUL.
        const u64 shown = units < 500 ? units : 500;
        std::wstring wide;
        // Converts only the shown units, and skips the call for an empty name.
        if (shown) utf16_to_wide(r_.data() + p, wide, static_cast<i32>(2 * shown));
        std::string narrow;
        wide_to_narrow(wide, narrow);
        // Control characters are escaped so the name stays on one line.
        line(p, label) << escape_control_chars(narrow) << '\n';
        p += 2 * units + 2;
        return true;
    }

    // Menu and window class: none, an ordinal or a name.
    bool ordinal_or_name(const char* none, const char* marker, const char* ordinal, const char* named)
    {
        u16 first = 0;
        if (!u16_at(p, first)) return false;
        if (first == 0) {
            number(p, none, 0, 4);
            p += 2;
            return true;
        }
        if (first == 0xFFFF) {
            u16 value = 0;
            if (!u16_at(p + 2, value)) return false;
            number(p, marker, 0xFFFF, 4);
            number(p + 2, ordinal, value, 4);
            p += 4;
            return true;
        }
        return name(named);
    }

    // Dumps one control and leaves p just after its creation data. It returns false on overrun,
    // with nothing more written for that item.
    bool item(bool extended, const rect& dialog)
    {
        out_ << '\n';
        // Rounds p up to a multiple of 4, for example 0x2e to 0x30. The rounding counts from the
        // template's first byte, not from the file offset.
        p = (p + 3) & ~static_cast<u64>(3);
        const u64 fixed = extended ? DLGITEMTEMPLATEEX_SIZE : DLGITEMTEMPLATE_SIZE;
        if (!fits(p, fixed)) return false;
        const u64 at = p;
        // Extended items have helpID, exStyle and style, 12 bytes, before x. Classic items have
        // style and exStyle, 8 bytes.
        const u64 coords = at + (extended ? 12 : 8);
        const i32 x = static_cast<i16>(r_.u16_or(coords)), y = static_cast<i16>(r_.u16_or(coords + 2));
        // Only the origin is tested, with inclusive bounds. For a dialog with x=0 and cx=100, a
        // control at x=100 passes and one at x=101 is flagged.
        if (x < dialog.x || x > dialog.x + dialog.cx || y < dialog.y || y > dialog.y + dialog.cy)
            out_ << "this control is not w/i the boundaries of the dialogbox [eg. invisible]" << '\n';
        if (extended) {
            number(at, "helpID:        0x", r_.u32_or(at), 8);
            number(at + 4, "exStyle:       0x", r_.u32_or(at + 4), 8);
            number(at + 8, "style:         0x", r_.u32_or(at + 8), 8);
            coordinates(coords);
            // The extended control ID is a 32-bit value at +20. The classic one is a 16-bit value
            // at +16.
            number(at + 20, "control ID:    0x", r_.u32_or(at + 20), 8);
        } else {
            number(at, "style:         0x", r_.u32_or(at), 8);
            number(at + 4, "ExtendedStyle: 0x", r_.u32_or(at + 4), 8);
            coordinates(coords);
            number(at + 16, "Control ID:    0x", r_.u16_or(at + 16), 4);
        }
        p = at + fixed;

        // The class field has the same three forms as in the header. A value of 0 prints nothing
        // and only skips the word, and an ordinal also gets its predefined class name.
        u16 first = 0;
        if (!u16_at(p, first)) return false;
        if (first == 0xFFFF) {
            u16 ordinal = 0;
            if (!u16_at(p + 2, ordinal)) return false;
            number(p, "window class:  0x", 0xFFFF, 4);
            dump_hex(line(p + 2, "class ordinal: 0x"), ordinal, 4) << class_ordinal_name(ordinal) << '\n';
            p += 4;
        } else if (first == 0) {
            p += 2;
        } else if (!name("class name:    ")) {
            return false;
        }

        // The title field reuses `first`. 0xFFFF means a resource ID in the next word.
        if (!u16_at(p, first)) return false;
        if (first == 0xFFFF) {
            u16 id = 0;
            if (!u16_at(p + 2, id)) return false;
            number(p, "title array:   0x", 0xFFFF, 4);
            number(p + 2, "title resource:0x", id, 4);
            p += 4;
        } else if (first == 0) {
            p += 2;
        } else if (!name("title name:    ")) {
            return false;
        }

        // Creation data: the count, then that many bytes after it, in both layouts.
        u16 count = 0;
        // The whole block of count bytes must fit before any of it is dumped. A count of 0 prints
        // nothing and moves p by 2.
        if (!u16_at(p, count) || !fits(p + 2, count)) return false;
        if (count) hex_dump_to_string(r_.data() + p + 2, count, out_, 0, base_ + p + 2);
        // 2ull keeps the sum in 64 bits.
        p += 2ull + count;
        return true;
    }

private:
    // Every read in the walk goes through this bounded reader over the template's bytes.
    bin::le_reader r_;
    std::ostream& out_;
    u64 base_;
};

}  // namespace

u32 output_dialog_template(const u8* data, i32 size, std::ostream& out, u32 offset)
{
    // Null data or a nonpositive size returns 0 without the overrun line.
    if (!data || size <= 0) return 0;
    dialog_walk walk(data, static_cast<u64>(size), out, offset);
    const bin::le_reader r(data, static_cast<u64>(size));
    // The word at offset 2 picks the layout: 0xFFFF selects the extended header and item sizes.
    const bool extended = r.u16_or(2) == 0xFFFF;
    const u64 header = extended ? DLGTEMPLATEEX_SIZE : DLGTEMPLATE_SIZE;
    // The whole fixed header must fit before any field is printed.
    if (!walk.fits(0, header)) {
        out << overrun_line << '\n';
        return 0;
    }
    // style is kept for the font test below and items for the control loop, and dialog bounds each
    // control's position check.
    u32 style = 0;
    u16 items = 0;
    rect dialog;
    if (extended) {
        walk.number(0, "dlgVer:        0x", r.u16_or(0), 4);
        walk.number(2, "signature:     0x", r.u16_or(2), 4);
        walk.number(4, "helpID:        0x", r.u32_or(4), 8);
        walk.number(8, "exStyle:       0x", r.u32_or(8), 8);
        walk.number(12, "style:         0x", style = r.u32_or(12), 8);
        walk.number(16, "cDlgItems:     0x", items = r.u16_or(16), 4);
        dialog = walk.coordinates(18);
    } else {
        walk.number(0, "style:         0x", style = r.u32_or(0), 8);
        walk.number(4, "ExtendedStyle: 0x", r.u32_or(4), 8);
        walk.number(8, "num of cntrls: 0x", items = r.u16_or(8), 4);
        dialog = walk.coordinates(10);
    }
    // The variable part starts right after the fixed header.
    walk.p = header;
    // Menu first, then window class. The && skips the class once the menu read overran.
    bool ok = walk.ordinal_or_name("no menu class: 0x", "menu class:    0x", "menu ordinal:  0x", "menu name:    ") &&
              walk.ordinal_or_name("no win class:  0x", "window class:  0x", "window ordinal:0x", "window name:   ");
    if (ok) {
        u16 title = 0;
        ok = walk.u16_at(walk.p, title);
        // Unlike menu and class, the title has no 0xFFFF ordinal form here, so any nonzero first
        // word is read as the start of a name.
        if (ok && title == 0) {
            walk.number(walk.p, "no title:      0x", 0, 4);
            walk.p += 2;
        } else if (ok) {
            ok = walk.name("title name:    ");
        }
    }
    // Style bit 0x40 means font fields follow the title. The extended form adds weight (2 bytes),
    // italic (1) and charset (1) after the point size, so it takes 6 bytes against 2.
    if (ok && (style & 0x40)) {
        const u64 font = walk.p;
        ok = walk.fits(font, extended ? 6 : 2);
        if (ok) {
            walk.number(font, "point size:    0x", r.u16_or(font), 4);
            if (extended) {
                walk.number(font + 2, "weight:        0x", r.u16_or(font + 2), 4);
                walk.number(font + 4, "italic:        0x", r.u8_or(font + 4), 2);
                walk.number(font + 5, "charset:       0x", r.u8_or(font + 5), 2);
            }
            walk.p = font + (extended ? 6 : 2);
            ok = walk.name("font name:     ");
        }
    }
    // An overrun anywhere in the header gives a single overrun line and 0, before any control is
    // shown.
    if (!ok) {
        out << overrun_line << '\n';
        return 0;
    }
    // Each item takes at least its fixed part and three words, so a count the bytes cannot
    // hold stops at the first item that does not fit.
    try {
        // items comes straight from the header. A count larger than the data holds fails on the
        // first item whose fixed part does not fit.
        for (u32 i = 0; i < items; ++i) {
            if (!walk.item(extended, dialog)) {
                out << overrun_line << '\n';
                return 0;
            }
        }
    } catch (const std::exception&) {
        // An exception thrown while dumping the items ends the loop with a notice. The length
        // returned is then wherever p stood, possibly mid-item.
        out << '\n' << " ---- exception handled processing data [continuing]----" << '\n';
    }
    // The length is the cursor after the last item's creation data, truncated to 32 bits.
    return static_cast<u32>(walk.p);
}
