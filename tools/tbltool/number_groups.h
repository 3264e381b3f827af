// The article numbers of a table gathered by their key (ArticleNumberKey) in
// one walk, kept compactly enough for a million articles in a few tens of
// megabytes: each key once, with the first number and the first article
// that had it and whether another number had it too; a further article of
// the key (rare: most keys have one) with its record number and, only when
// its number is not the key's first, the number itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tbltool {

class NumberGroups {
public:
    // `expected` articles are room made at once (more may come).
    explicit NumberGroups(size_t expected);

    // The article with record number `recno` and the number `number` (in
    // Windows-1252, as the check reads it). A number with an empty key is
    // left out.
    void add(std::string_view number, uint32_t recno);

    struct Member {
        std::string_view key; // Windows-1252, valid while the groups live
        std::string_view number;
        uint32_t recno;
    };
    // Every article whose key at least two different numbers share, in no
    // particular order.
    std::vector<Member> members();

private:
    // Pieces of a few large blocks, given as references that stay valid.
    class Arena {
    public:
        uint32_t take(size_t size);
        char *at(uint32_t ref) const {
            return blocks_[ref >> kBlockBits].get() + (ref & (kBlockSize - 1));
        }

    private:
        static constexpr uint32_t kBlockBits = 20;
        static constexpr size_t kBlockSize = size_t(1) << kBlockBits;
        std::vector<std::unique_ptr<char[]>> blocks_;
        size_t used_ = kBlockSize;
    };
    // A key's entry in the arena: whether a second number had it, the
    // lengths of the key and of its first number, the record number of its
    // first article, then the key and the number.
    struct EntryView {
        bool several;
        std::string_view key;
        std::string_view number;
        uint32_t recno;
    };
    EntryView entry(uint32_t ref) const;
    // A key's place in the table: its entry's reference + 1 (0 for a free
    // place) and the high half of its hash.
    struct Slot {
        uint32_t ref = 0;
        uint32_t tag = 0;
    };
    // The slot of `key`, or the free one where it would go.
    Slot &slot(std::string_view key, size_t hash);
    void grow();
    // Enters the article added last; the work of add proper.
    void settle();
    void place(std::string_view key, std::string_view number, uint32_t recno, size_t hash);

    // An article of a key after its first.
    struct Further {
        uint32_t recno;
        uint32_t entry; // the arena reference of the key's entry
        uint32_t own;   // 0, or the reference + 1 of the article's own number
    };

    Arena arena_;
    std::vector<Slot> slots_; // open addressing, a power of two
    size_t keys_ = 0;
    std::vector<Further> further_;
    std::string key_; // the key being made, kept for its buffer
    bool pending_ = false;
    std::string pendingKey_, pendingNumber_;
    uint32_t pendingRecno_ = 0;
    size_t pendingHash_ = 0;
};

} // namespace tbltool
