// Writes WEVT_TEMPLATE resources (CRIM header, provider blocks, typed lists, template tables) for tests and fuzz seeds.
#pragma once
#include "base/types.h"

#include <map>
#include <string>
#include <vector>

namespace testwevt {

// Little-endian appenders shared by the builders.
void put16(std::vector<u8>& b, u16 v);
void put32(std::vector<u8>& b, u32 v);
void put64(std::vector<u8>& b, u64 v);
void set32(std::vector<u8>& b, size_t at, u32 v);
void put_guid(std::vector<u8>& b, const u8 (&guid)[16]);
// u32 size (4 + text + terminator), then UTF-16LE text (ASCII only) and a 0 unit.
void put_uni_string(std::vector<u8>& b, const std::string& text);

// Binary XML of a template in the inline-name form: fragment header, <EventData>, and for each slot
// <Data Name="name">%n</Data> with an optional substitution of the given value type; then the end of fragment.
struct slot_spec {
    std::string name;
    u8 value_type = 1;
};
std::vector<u8> eventdata_template(const std::vector<slot_spec>& slots);

struct level_spec { u16 value = 0; std::string name; };   // levels: value1; opcodes: value2
struct task_spec { u32 index = 0; std::string name; };
struct keyword_spec { u32 mask = 0; std::string name; };
struct template_spec {
    u8 guid[16] = {};
    std::vector<u8> binxml;   // bytes after the 40-byte header
};
// -1 means "none" (offset 0 in the event definition).
struct event_spec {
    u16 id = 0;
    u16 task_value = 0;
    u64 keyword_value = 0;
    int template_index = -1;
    int opcode_index = -1;
    int level_index = -1;
    int task_index = -1;
    int keyword_index = -1;
    int channel_index = -1;
};

struct provider_spec {
    u8 guid[16] = {};
    u32 msg_table_id = 0;
    std::vector<level_spec> levels;
    std::vector<task_spec> tasks;
    std::vector<level_spec> opcodes;
    std::vector<keyword_spec> keywords;
    std::vector<event_spec> events;
    std::vector<std::string> channels;
    bool maps = false;                    // a value-map list with one map
    std::vector<template_spec> templates;
    // Descriptor order by type index; empty: every list present in index order (0..7).
    std::vector<u32> order;
    bool empty_lists = false;             // also write the lists that have no entries
};

// Where the pieces of one provider landed (resource offsets).
struct provider_layout {
    u32 block = 0;
    std::map<u32, u32> lists;             // type index -> list offset
    std::vector<u32> templates;
    std::vector<u32> events;              // each event definition
    std::vector<u32> channel_strings;
};
struct resource_layout {
    u32 size = 0;
    std::vector<provider_layout> providers;
};

std::vector<u8> build_resource(const std::vector<provider_spec>& providers, resource_layout* layout = nullptr);

// The hand-checked fixture: one provider with two levels, a task, an opcode, two keywords, three channels,
// a value map, three events and two templates (see the .cpp for every value).
provider_spec sample_provider();
std::vector<u8> sample_resource(resource_layout* layout = nullptr);

} // namespace testwevt
