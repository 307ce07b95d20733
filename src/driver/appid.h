// AppID source strings of a program path: known-folder GUID forms and the raw path, as UTF-16LE bytes.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

// One known folder: its GUID text in braces and the short label of the folder view.
class guid_comment {
public:
    std::string guid;
    std::string comment;

    guid_comment(std::string guid_text, std::string label);
    guid_comment(const guid_comment& other) = default;
    guid_comment& operator=(const guid_comment& other) = default;
    ~guid_comment() = default;
};

// Every form of `path` under which Windows may know the program, each as upper-case UTF-16LE bytes,
// with its label in `labels` ("raw", the folder view's label, or with label_with_text the form itself).
// Both lists are emptied first; true when at least one source was produced.
bool appid_sources(std::vector<std::vector<u8>>& sources, std::vector<std::string>& labels, const std::string& path,
                   bool label_with_text);
