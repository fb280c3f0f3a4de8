#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "dynamics/Contact.h"

// Storage for the contact sides of one step, owned by the world. The collision
// tests of a world's bodies make their sides here rather than on the heap; the
// world empties it at the start of each step, once every body has dropped its
// sides. It keeps its blocks, so once it has held as many sides as a step needs,
// making sides allocates nothing. A side's address stays fixed until clear().
// Not thread-safe: one thread at a time makes and clears sides. A world that
// runs its collision tests on several threads gives each run of tests an
// arena of its own and has the thread collect into it (Collecting): the
// shape tests then make their sides there, unattached, and the world joins
// them to their bodies in order once every thread is done.
class ContactSideArena {
public:
    ContactSideArena() = default;
    ContactSideArena(const ContactSideArena&) = delete;
    ContactSideArena& operator=(const ContactSideArena&) = delete;
    // Destroys the sides still held.
    ~ContactSideArena() { clear(); }

    // Constructs a side with one of BodyContact's constructors. It attaches itself
    // to its body as any side does, but the arena owns it (inArena is set).
    template <class... Args>
    BodyContact* make(Args&&... args) {
        if (used == blocks.size() * blockSize) blocks.push_back(std::make_unique<Block>());
        void* place = blocks[used / blockSize]->slots[used % blockSize].bytes;
        BodyContact* side = ::new (place) BodyContact(std::forward<Args>(args)...);
        ++used;
        side->inArena = true;
        return side;
    }

    // Makes a side that is not yet in its body's contacts (BodyContact::Unattached).
    template <class... Args>
    BodyContact* makeUnattached(Args&&... args) {
        return make(BodyContact::Unattached{}, std::forward<Args>(args)...);
    }

    // While one lives, the calling thread's collision tests make their sides
    // unattached in `arena` (collector()) instead of their bodies' arena.
    class Collecting {
    public:
        explicit Collecting(ContactSideArena& arena) : previous(collecting) { collecting = &arena; }
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;
        ~Collecting() { collecting = previous; }

    private:
        ContactSideArena* previous;
    };
    // The arena the calling thread collects into, or null.
    static ContactSideArena* collector() { return collecting; }

    // Destroys every side made since the last clear; keeps the storage.
    void clear();
    // Sides made since the last clear.
    std::size_t size() const { return used; }
    // Sides the storage holds without growing.
    std::size_t capacity() const { return blocks.size() * blockSize; }

private:
    static inline thread_local ContactSideArena* collecting = nullptr;
    static constexpr std::size_t blockSize = 256;
    struct Slot {
        alignas(BodyContact) unsigned char bytes[sizeof(BodyContact)];
    };
    struct Block {
        Slot slots[blockSize];
    };
    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t used = 0;

    BodyContact* at(std::size_t i) {
        return std::launder(reinterpret_cast<BodyContact*>(blocks[i / blockSize]->slots[i % blockSize].bytes));
    }
};
