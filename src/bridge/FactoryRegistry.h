#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vivo {

// Named factories, filled by static registration objects while the program
// loads and read by the bridge afterwards.
template <typename Product> class FactoryRegistry {
  public:
    using Factory = std::function<std::shared_ptr<Product>()>;

    static FactoryRegistry& shared() {
        static FactoryRegistry registry;
        return registry;
    }

    // A later registration under the same name replaces the earlier one.
    void add(const std::string& name, Factory factory) {
        std::lock_guard guard(lock_);
        factories_[name] = std::move(factory);
    }

    // A new product, or null when nothing is registered under `name`.
    std::shared_ptr<Product> create(const std::string& name) const {
        Factory factory;
        {
            std::lock_guard guard(lock_);
            const auto found = factories_.find(name);
            if (found == factories_.end()) {
                return nullptr;
            }
            factory = found->second;
        }
        return factory();
    }

    bool contains(const std::string& name) const {
        std::lock_guard guard(lock_);
        return factories_.count(name) != 0;
    }

    std::vector<std::string> names() const {
        std::lock_guard guard(lock_);
        std::vector<std::string> all;
        for (const auto& entry : factories_) {
            all.push_back(entry.first);
        }
        return all;
    }

  private:
    mutable std::mutex lock_;
    std::map<std::string, Factory> factories_;
};

} // namespace vivo
