// What a stream writer wrote, as text, and a substring test for it: the shared shape of the dump tests.
#pragma once
#include <ostream>
#include <sstream>
#include <string>

namespace testsupport {

template <typename F>
std::string text_of(F write)
{
    std::ostringstream os;
    write(os);
    return os.str();
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace testsupport
