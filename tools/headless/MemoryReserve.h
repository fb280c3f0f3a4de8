#pragma once

#include <cstddef>
#include <new>

// Memory put aside so that running out of it ends the run with a message
// rather than an abort. When an allocation fails, the reserve is given back
// and std::bad_alloc thrown as usual; the destructors that then unwind the
// run may need memory of their own (the JSON library's, for one, allocates a
// work list to free a large document), and std::terminate would follow if
// they found none. The reserve is allocated but not touched, so it costs
// address space, not memory.
class MemoryReserve {
public:
    // Puts bytes aside and installs the new-handler that gives them back;
    // throws std::bad_alloc if even that much cannot be had. One object at a
    // time per process.
    explicit MemoryReserve(std::size_t bytes);
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;
    // Restores the previous new-handler and frees what is left.
    ~MemoryReserve();

private:
    std::new_handler previous;
};
