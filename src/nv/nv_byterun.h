// Owned byte sequences with a map order (byte_run), their offsets (ngram) and n-gram counts.
#pragma once
#include "base/types.h"

#include <map>
#include <ostream>
#include <set>

// Owns a growable byte buffer whose first m_size_run bytes form the run. Its comparison operators
// give the order that ngram_map sorts by.
class byte_run {
public:
    explicit byte_run(i32 size_run);
    byte_run(const byte_run& rhs);
    byte_run& operator=(const byte_run& rhs);
    virtual ~byte_run();

    void reset();
    i32 size() const;
    const u8* operator()() const;
    const u8& operator[](i32 index) const;
    u8& operator[](u32 index);
    bool grow_array(i32 n);
    bool append(const u8* bytes, i32 n);
    bool append(const char* bytes, i32 n);
    bool append(const byte_run& run);
    bool is_zero() const;
    bool is_allones() const;
    bool operator==(const byte_run& rhs) const;
    bool operator==(const char* text) const;
    bool operator<(const byte_run& rhs) const;
    bool operator>(const byte_run& rhs) const;
    bool operator()(const byte_run& lhs, const byte_run& rhs) const;
    bool operator()(const byte_run* lhs, const byte_run* rhs) const;

    // Heap buffer of capacity bytes, released by reset and by the destructor.
    u8* data = nullptr;
    i32 capacity = 0;
    // Bytes in use; never above capacity.
    i32 m_size_run = 0;
    // False before a buffer is obtained and after reset; the accessors assert it.
    bool m_valid = false;
};

bool less_byte_run(const byte_run& lhs, const byte_run& rhs);

// A byte_run plus the set of positions where those bytes were seen. The offsets take no part in
// comparison.
class ngram : public byte_run {
public:
    ngram(u32 offset, i32 n);
    ngram(u32 offset, const u8* bytes, i32 n, i32 reserve);
    ngram(u32 offset1, u32 offset2, const u8* bytes, i32 n, i32 reserve);
    ngram(const ngram& rhs);
    ngram& operator=(const ngram& rhs) = default;
    ~ngram() override;

    bool insert_offset(u32 offset);
    bool remove_offset(u32 offset);
    bool find_offset(u32 offset) const;
    void clear();
    void write(std::ostream& os) const;

    std::set<u32> offsets;
};

// Keyed by gram bytes in descending operator< order, mapped to the number of sightings.
typedef std::map<ngram, u32, std::greater<byte_run>> ngram_map;

// Keeps its own copy of the scanned bytes in data, so extend_matches can read past a gram's end.
class ngram_array {
public:
    ngram_array(const u8* bytes, i32 size, i32 n);
    ngram_array(const ngram_array&) = delete;
    ngram_array& operator=(const ngram_array&) = delete;
    virtual ~ngram_array();

    void add(u32 offset, const u8* bytes, i32 n);
    void remove_offset(u32 offset);
    void extend_matches();
    void write(std::ostream& out, bool by_count) const;

    u8* data = nullptr;
    // Byte count of data; matches are extended only within it.
    i32 size = 0;
    ngram_map grams;
};

bool copy_maparray_reverse_key_and_data(const ngram_map& in,
                                        std::multimap<u32, ngram, std::greater<u32>>& out);
