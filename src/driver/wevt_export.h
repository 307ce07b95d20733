// The event-template definition export: a file's event definitions as text lines instead of a report.
#pragma once
#include <iosfwd>
#include <string>

class user_params;

// For the first WEVT_TEMPLATE resource of the file that holds events, one block per provider with events (image
// versions and checksum, then one line per event id with its named slots and their value types). With
// `definitions` false, the readable dump of the first event-template resource instead. True when one was written.
bool write_event_template_export(const std::string& path, std::ostream& out, bool definitions, user_params& params);
