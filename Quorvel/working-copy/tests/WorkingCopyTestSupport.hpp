#pragma once

// Test support: temporary repositories holding a small package font, and waiting for updates without blocking
// the GUI thread that applies them.

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/WorkingCopy.hpp"
#include "host/GlyphFileName.hpp"
#include "testing/CoordinatorTestSupport.hpp"

#include <QFuture>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace quorvel::testing {

/// The staging state of a row's entry as the last status update listed it; a ticked box shows the requested state
/// before that.
inline Qt::CheckState listedState(const StatusTreeModel& model, const QModelIndex& index) {
    const auto item = model.item(index);
    return item ? StatusTreeModel::checkState(item->entry()) : Qt::Unchecked;
}

/// Waits for the future while the event loop runs; answers its error, none after success.
inline std::exception_ptr finish(QFuture<void> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 300000));
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

/// A package font whose glyph files are named for the glyphs, in that order.
inline void writePackage(const TemporaryRepository& repository, const std::string& package,
                         const std::vector<std::string>& glyphs) {
    std::string order = "(\n";
    for (const auto& glyph : glyphs) {
        order += "\"" + glyph + "\",\n";
        repository.write(package + "/glyphs/" + host::glyphFileNameForName(glyph),
                         "{\nglyphname = \"" + glyph + "\";\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);\n}\n");
    }
    order += ")\n";
    repository.write(package + "/order.plist", order);
    repository.write(package + "/fontinfo.plist",
                     "{\n.formatVersion = 3;\nfamilyNames = \"Test\";\nfontMaster = (\n{\nid = m01;\nname = "
                     "Regular;\n}\n);\nunitsPerEm = 1000;\n}\n");
}

/// The display names of a listing, each followed by its status code.
inline std::vector<std::string> describe(const WorkingCopy::Items& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
        lines.push_back(item->entry().displayName + " " + item->entry().status.rawValue());
    }
    return lines;
}

inline std::shared_ptr<StatusItem> child(const std::shared_ptr<StatusItem>& item, const std::string& name) {
    for (const auto& c : *item->content().asListing()) {
        if (c->entry().displayName == name) {
            return c;
        }
    }
    return nullptr;
}

/// The rows the structural diff view shows (expanded ones only), one line each: indented by level, the key,
/// and for a row without children its value column (source and target split by a tab).
inline std::string outlineRows(const DiffOutlineViewController& outline) {
    const auto* model = outline.model();
    const auto* view = outline.outlineView();
    std::string text;
    const auto rows = [&](auto& self, const QModelIndex& parent, int level) -> void {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, DiffOutlineModel::keyColumn, parent);
            text += std::string(std::size_t(level) * 4, ' ') + index.data().toString().toStdString();
            const QModelIndex first = index.siblingAtColumn(0);
            if (!model->hasChildren(first)) {
                text += ": " + index.siblingAtColumn(DiffOutlineModel::valueColumn).data().toString().toStdString();
            }
            text += "\n";
            if (view->isExpanded(first)) {
                self(self, first, level + 1);
            }
        }
    };
    rows(rows, QModelIndex(), 0);
    return text;
}

/// The outline's row at a path of key texts from the top level ("Glyphs", "A", ...); invalid when there is none.
inline QModelIndex outlineRow(const DiffOutlineViewController& outline, const std::vector<std::string>& keys) {
    const auto* model = outline.model();
    QModelIndex parent;
    for (const auto& key : keys) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex index = model->index(row, DiffOutlineModel::keyColumn, parent);
            if (index.data().toString().toStdString() == key) {
                found = index.siblingAtColumn(0);
            }
        }
        if (!found.isValid()) {
            return {};
        }
        parent = found;
    }
    return parent;
}

} // namespace quorvel::testing
