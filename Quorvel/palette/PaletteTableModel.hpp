#pragma once

// The rows of the versions table as a flat list: a heading row opens each dated section, then its versions,
// then the spacer that closes it. Only version rows can be selected.

#include <optional>
#include <vector>

#include <QAbstractListModel>

#include "Quorvel/palette/PaletteTable.hpp"

Q_DECLARE_METATYPE(quorvel::Record)

namespace quorvel::palette {

class PaletteTableModel final : public QAbstractListModel {
    Q_OBJECT

public:
    struct Row {
        enum class Kind { heading, record, spacer };
        Kind kind = Kind::record;
        /// The section's date (heading) or the spacer's date.
        std::optional<std::chrono::sys_seconds> date;
        std::optional<Record> record;
    };
    enum Role { recordRole = Qt::UserRole + 1, kindRole };

    using QAbstractListModel::QAbstractListModel;

    /// Replaces every row.
    void apply(const std::vector<Section>& sections);
    const std::vector<Row>& rows() const { return rows_; }
    /// The version of a row; none for headings, spacers and rows out of range.
    const Record* record(int row) const;
    /// The row of a version (by commit id and file path); -1 when it is not listed.
    int rowOf(const Record::ID& id) const;
    int recordCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Row> rows_;
};

} // namespace quorvel::palette
