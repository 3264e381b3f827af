/*
 * Groups article numbers by their ArticleNumberKey in an open-addressing table whose slots point
 * into an arena of packed entries. add builds the key and puts off the insert by one call: settle
 * places the previous article while the slot for the new one is prefetched, and members settles
 * the last one before it reads. place writes an entry for an unseen key, or a Further for a
 * repeat. The entry is marked several only when the repeat's number differs from the first. grow
 * doubles the table once more than half its slots are used, so slot's probe always meets a free
 * slot.
 */
#include "number_groups.h"

#include "article_number_key.h"
#include "tool_error.h"

#include <cstring>
#include <functional>
#include <unordered_set>

namespace tbltool {

namespace {

// Lengths are stored in two bytes: an article number is far shorter.
constexpr size_t kLongest = 0xFFFF;

uint16_t load16(const char *p) {
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

void store16(char *p, size_t value) {
    const auto v = uint16_t(value);
    std::memcpy(p, &v, 2);
}

size_t hashOf(std::string_view key) {
    return std::hash<std::string_view>()(key);
}

} // namespace

// Hands out space in 1 MiB blocks by bumping used_, which starts at kBlockSize so that the first
// call allocates a block. A reference packs the block index above a 20-bit offset: block 2, offset
// 100 gives (2 << 20) | 100. At most 4096 blocks fit in 32 bits, hence the limit.
uint32_t NumberGroups::Arena::take(size_t size) {
    if (used_ + size > kBlockSize) {
        if (blocks_.size() >= (size_t(1) << (32 - kBlockBits)))
            throw ToolError(QStringLiteral("too many article numbers to hold"));
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        used_ = 0;
    }
    const auto ref = uint32_t(((blocks_.size() - 1) << kBlockBits) | used_);
    used_ += size;
    return ref;
}

// The table starts at 1024 slots and doubles until it is at least twice `expected`: 1000 articles
// give 2048 slots, and 0 gives 1024.
NumberGroups::NumberGroups(size_t expected) {
    size_t room = 1024;
    while (room < expected * 2)
        room *= 2;
    slots_.resize(room);
}

// Byte 0 is the several flag, bytes 1 to 4 are the key and number lengths, and bytes 5 to 8 are
// the record number, followed by the key bytes and then the number bytes.
NumberGroups::EntryView NumberGroups::entry(uint32_t ref) const {
    const char *p = arena_.at(ref);
    const size_t keyLength = load16(p + 1), numberLength = load16(p + 3);
    uint32_t recno;
    std::memcpy(&recno, p + 5, 4);
    return {p[0] != 0, {p + 9, keyLength}, {p + 9 + keyLength, numberLength}, recno};
}

NumberGroups::Slot &NumberGroups::slot(std::string_view key, size_t hash) {
    const size_t mask = slots_.size() - 1;
    const auto tag = uint32_t(hash >> 32);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &s = slots_[i];
        // The tag spares most visits to the arena, which cost a cache miss.
        if (s.ref == 0 || (s.tag == tag && entry(s.ref - 1).key == key)) return s;
    }
}

void NumberGroups::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot &s : old)
        if (s.ref != 0) {
            const std::string_view key = entry(s.ref - 1).key;
            slot(key, hashOf(key)) = s;
        }
}

void NumberGroups::add(std::string_view number, uint32_t recno) {
    if (number.size() > kLongest)
        throw ToolError(
            QStringLiteral("an article number of %1 bytes is too long to hold").arg(number.size()));
    ArticleNumberKey(number, key_);
    if (key_.empty()) return;
    // The slot is fetched into the cache now and used at the next add, when
    // the engine's work for the next article has hidden the wait for it.
    const size_t hash = hashOf(key_);
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    settle();
    pending_ = true;
    // Swapping hands key_ the previous pending key's buffer, so the two buffers are reused from
    // call to call rather than freed.
    pendingKey_.swap(key_);
    pendingNumber_.assign(number);
    pendingRecno_ = recno;
    pendingHash_ = hash;
}

void NumberGroups::settle() {
    if (!pending_) return;
    pending_ = false;
    place(pendingKey_, pendingNumber_, pendingRecno_, pendingHash_);
}

void NumberGroups::place(std::string_view key, std::string_view number, uint32_t recno,
                         size_t hash) {
    Slot &s = slot(key, hash);
    if (s.ref == 0) {
        const uint32_t ref = arena_.take(9 + key.size() + number.size());
        char *p = arena_.at(ref);
        p[0] = 0;
        store16(p + 1, key.size());
        store16(p + 3, number.size());
        std::memcpy(p + 5, &recno, 4);
        std::memcpy(p + 9, key.data(), key.size());
        std::memcpy(p + 9 + key.size(), number.data(), number.size());
        s = {ref + 1, uint32_t(hash >> 32)};
        // Grows when the keys pass half the slots: in 2048 slots, the 1025th key triggers it.
        if (++keys_ * 2 > slots_.size()) grow();
        return;
    }
    const uint32_t ref = s.ref - 1;
    // A repeat of the key's first number records only its record number and leaves the several
    // flag alone, so identical numbers on their own never make a group.
    if (entry(ref).number == number) {
        further_.push_back({recno, ref, 0});
        return;
    }
    // A differing number marks the entry and keeps its own copy, as a length followed by its
    // bytes, referenced plus one so that 0 can stand for the first number.
    arena_.at(ref)[0] = 1;
    const uint32_t own = arena_.take(2 + number.size());
    char *p = arena_.at(own);
    store16(p, number.size());
    std::memcpy(p + 2, number.data(), number.size());
    further_.push_back({recno, ref, own + 1});
}

std::vector<NumberGroups::Member> NumberGroups::members() {
    settle();
    std::vector<Member> members;
    // A group's key has two articles at least, so one is further: the
    // first articles come with them, once each.
    std::unordered_set<uint32_t> firstTaken;
    // Rows follow the order in which the further articles were added, and a key's first article
    // comes just before its first further one.
    for (const Further &further : further_) {
        const EntryView e = entry(further.entry);
        if (!e.several) continue;
        if (firstTaken.insert(further.entry).second) members.push_back({e.key, e.number, e.recno});
        std::string_view number = e.number;
        if (further.own != 0) {
            const char *p = arena_.at(further.own - 1);
            number = {p + 2, load16(p)};
        }
        members.push_back({e.key, number, further.recno});
    }
    return members;
}

} // namespace tbltool
