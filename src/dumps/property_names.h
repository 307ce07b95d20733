// Names of well-known class identifiers and property keys, built once on first use.
#pragma once
#include "dumps/property_store.h"
#include "nv/nv_string_basic.h"

#include <map>
#include <set>
#include <string>

typedef std::map<_16_byte_block, std::string> class_name_map;
typedef std::map<_16_byte_block, std::set<windows_propid>> property_key_map;

// The tables, or null when they could not be built this time.
const class_name_map* class_names();
const property_key_map* property_keys();
_16_byte_block guid_key(const GUID& guid);
