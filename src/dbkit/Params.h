#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

namespace dbkit {

// Parameter values by name (case-insensitive, without the colon) and, for
// bare "?" places, by position.
class Params {
public:
    Params() = default;
    // Params({{"ctrl_id", id}, {"name", name}})
    Params(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    void set(const QString& name, const QVariant& value) { named_.insert(name.toUpper(), value); }
    void set(int position, const QVariant& value);
    QVariant get(const QString& name) const { return named_.value(name.toUpper()); }
    bool contains(const QString& name) const { return named_.contains(name.toUpper()); }
    void clear()
    {
        named_.clear();
        positional_.clear();
    }
    // The values in the order of the statement's places.
    std::vector<QVariant> values(const QStringList& names) const;

private:
    QHash<QString, QVariant> named_;
    std::vector<QVariant> positional_;
};

} // namespace dbkit
