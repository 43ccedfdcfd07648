#pragma once
// A list of listener pointers that may change while it is being dispatched: an entry removed
// during a dispatch is not called afterwards, an entry added during a dispatch is first called
// by the next one. Single-threaded.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace VSTGUI {

template <typename T>
class DispatchList
{
public:
    void add(T* entry) { entries.push_back(entry); }

    // Removes the first occurrence; false when the entry is not in the list.
    bool remove(T* entry)
    {
        auto it = std::find(entries.begin(), entries.end(), entry);
        if (it == entries.end())
            return false;
        if (dispatchDepth > 0)
        {
            *it = nullptr;
            hasHoles = true;
        }
        else
            entries.erase(it);
        return true;
    }

    bool contains(const T* entry) const
    {
        return entry && std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    bool empty() const
    {
        return std::all_of(entries.begin(), entries.end(), [](T* e) { return e == nullptr; });
    }

    // Calls f (entry) for every entry present when the dispatch starts and still present.
    template <typename F>
    void forEach(F&& f)
    {
        Dispatch guard(*this);
        const size_t count = entries.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (T* entry = entries[i])
                f(entry);
        }
    }

    // As forEach, stopping at the first entry for which f answers true; answers whether one did.
    template <typename F>
    bool anyOf(F&& f)
    {
        Dispatch guard(*this);
        const size_t count = entries.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (T* entry = entries[i]; entry && f(entry))
                return true;
        }
        return false;
    }

private:
    struct Dispatch
    {
        explicit Dispatch(DispatchList& l) : list(l) { ++list.dispatchDepth; }
        ~Dispatch()
        {
            if (--list.dispatchDepth == 0 && list.hasHoles)
            {
                list.entries.erase(std::remove(list.entries.begin(), list.entries.end(), nullptr),
                                   list.entries.end());
                list.hasHoles = false;
            }
        }
        DispatchList& list;
    };

    std::vector<T*> entries;
    int dispatchDepth = 0;
    bool hasHoles = false;
};

} // namespace VSTGUI
