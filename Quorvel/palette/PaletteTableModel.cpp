/*
 * Flattens the sections of the versions table into rows for a Qt list view. apply rebuilds the
 * rows, and the other methods read them by index, telling versions from headings and spacers by
 * whether a row holds a record. Pointers from record() and row numbers from rowOf() hold only
 * until the next apply.
 */
#include "Quorvel/palette/PaletteTableModel.hpp"

#include <algorithm>

#include <QString>

namespace quorvel::palette {

void PaletteTableModel::apply(const std::vector<Section>& sections) {
    // The reset brackets the whole rebuild, so views drop their indexes and do not read
    // half-filled rows.
    beginResetModel();
    rows_.clear();
    for (const auto& section : sections) {
        // The single section of an ungrouped table has no date and so gets no heading row.
        if (section.date) {
            rows_.push_back({Row::Kind::heading, section.date, std::nullopt});
        }
        for (const auto& item : section.items) {
            if (const auto* record = std::get_if<Record>(&item)) {
                rows_.push_back({Row::Kind::record, std::nullopt, *record});
            } else {
                rows_.push_back({Row::Kind::spacer, std::get<Spacer>(item).date, std::nullopt});
            }
        }
    }
    endResetModel();
}

const Record* PaletteTableModel::record(int row) const {
    if (row < 0 || row >= int(rows_.size()) || !rows_[std::size_t(row)].record) {
        return nullptr;
    }
    return &*rows_[std::size_t(row)].record;
}

int PaletteTableModel::rowOf(const Record::ID& id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].record && rows_[row].record->id() == id) {
            return int(row);
        }
    }
    return -1;
}

int PaletteTableModel::recordCount() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return bool(row.record); }));
}

int PaletteTableModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PaletteTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.record ? QString::fromStdString(row.record->commit.summary) : QString();
    case recordRole:
        // The variant carries a copy of the record, which outlives a later reset.
        return row.record ? QVariant::fromValue(*row.record) : QVariant();
    case kindRole:
        return int(row.kind);
    default:
        return {};
    }
}

Qt::ItemFlags PaletteTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return Qt::NoItemFlags;
    }
    // Headings and spacers stay enabled but cannot be selected.
    return rows_[std::size_t(index.row())].record ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

} // namespace quorvel::palette
