#pragma once

// What the versions palette shares with every row it draws: the table's width, whether several authors occur,
// the widths of the date and time columns, the active glyph and layer, and the colour-label option. Each change
// is announced once it is stored.

#include <optional>

#include <QObject>

#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/palette/PaletteTable.hpp"

namespace quorvel::palette {

class TablePresentation final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    double width() const { return width_; }
    bool isMultipleProfiles() const { return isMultipleProfiles_; }
    double dateWidth() const { return dateWidth_; }
    double timeWidth() const { return timeWidth_; }
    const ActiveSelection& active() const { return active_; }
    std::optional<PaletteViewColorLabelOption> viewColorLabelOption() const { return viewColorLabelOption_; }

    void setWidth(double width) { assign(width_, width); }
    void setColumns(bool isMultipleProfiles, double dateWidth, double timeWidth) {
        assign(isMultipleProfiles_, isMultipleProfiles);
        assign(dateWidth_, dateWidth);
        assign(timeWidth_, timeWidth);
    }
    void setActive(ActiveSelection active) { assign(active_, std::move(active)); }
    void setViewColorLabelOption(std::optional<PaletteViewColorLabelOption> option) {
        assign(viewColorLabelOption_, option);
    }

Q_SIGNALS:
    void didChange();

private:
    template <class T> void assign(T& field, T value) {
        field = std::move(value);
        Q_EMIT didChange();
    }

    double width_ = 0;
    bool isMultipleProfiles_ = false;
    double dateWidth_ = 0;
    double timeWidth_ = 0;
    ActiveSelection active_;
    std::optional<PaletteViewColorLabelOption> viewColorLabelOption_;
};

} // namespace quorvel::palette
