// Read-only tables made once per key and shared by everyone holding one; a
// table goes when its last holder lets go. Any thread but an audio thread.
#pragma once
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class Key, class Table>
class SharedTables {
public:
    // The table of `key`, made by `make` (a shared_ptr, null when it cannot
    // be had) when nobody holds one.
    template <class Make>
    std::shared_ptr<const Table> get(const Key& key, Make&& make) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::erase_if(m_made, [](const auto& entry) { return entry.second.expired(); });
        for (const auto& [at, made] : m_made)
            if (at == key)
                if (std::shared_ptr<const Table> kept = made.lock()) return kept;
        std::shared_ptr<const Table> fresh = make();
        if (fresh) m_made.emplace_back(key, fresh);
        return fresh;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<Key, std::weak_ptr<const Table>>> m_made;
};
