// Brief report forms of one record: the program-database triple, an element list chosen by a bit mask,
// and a one-line flag report with its column legend.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>

class metadata;

// The symbol-file text, GUID text and age ("%x") of an RSDS CodeView record. False when the record
// has no debug data or its CodeView record is not RSDS (the outputs are then empty, unless the
// debug data was missing, which leaves them untouched).
bool get_pdb_info(const metadata& record, std::string& pdb, std::string& guid, std::string& age);

// "pdb":"...";"guid":"...";"age":"..." (framed by braces when asked); nothing without RSDS data.
void output_pdb_guid_age(const metadata& record, std::ostream& out, bool braces);

// Elements of the record picked by the bits of `mask`, one after the other, no enclosing element.
// Values taken from the file are escaped, so the elements stay well-formed whatever they hold.
void output_xml_report(const metadata& record, std::ostream& out, u32 mask);

// One line of blank-separated flag columns, and the heads of those columns.
void output_flag_report(const metadata& record, std::ostream& out);
void output_flag_legend(std::ostream& out);
