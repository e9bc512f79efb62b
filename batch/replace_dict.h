#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {

// One data row: key text -> value text, in the order the keys are applied. Storing a key that
// is already present replaces its value and keeps its first place.
class replace_dict {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;

    void set(std::string key, std::string value)
    {
        for (auto& item : items_) {
            if (item.first == key) {
                item.second = std::move(value);
                return;
            }
        }
        items_.emplace_back(std::move(key), std::move(value));
    }

    // The value of key, or nullptr.
    const std::string* find(std::string_view key) const
    {
        for (const auto& item : items_)
            if (item.first == key)
                return &item.second;
        return nullptr;
    }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // Direct access for the table reader, which resolves duplicate header keys once per sheet.
    std::vector<value_type>& items() { return items_; }

private:
    std::vector<value_type> items_;
};

using replace_dict_list = std::vector<replace_dict>;

} // namespace vandrel
