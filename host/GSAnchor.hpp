#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPointF>

#include "host/FormatConversion.hpp"
#include "host/LayerElement.hpp"

namespace quorvel::host {

/// A named point of a layer. Format 3 stores "pos" (left out at the origin), "orientation" and "locked";
/// format 2 "position" as "{x, y}".
class GSAnchor final : public LayerElement {
public:
    static constexpr int left = 0;
    static constexpr int center = 1;
    static constexpr int right = 2;

    GSAnchor(plist::Value dictionary, int formatVersion) : LayerElement(std::move(dictionary), formatVersion) {}
    GSAnchor(std::string_view name, QPointF position, int formatVersion = 3);
    /// An anchor read from its file value (a value that is no dictionary is kept as it is, without name).
    static std::shared_ptr<GSAnchor> fromPropertyList(const plist::Value& value, int formatVersion);

    std::shared_ptr<GSAnchor> copy() const { return std::shared_ptr<GSAnchor>(new GSAnchor(*this)); }

    std::optional<std::string> name() const { return textForKey("name"); }
    void setName(std::string_view name) { writeText("name", name); }
    QPointF position() const;
    void setPosition(QPointF position);
    int orientation() const;
    void setOrientation(int orientation);
    bool isLocked() const { return numberForKey("locked").value_or(0) != 0; }
    void setLocked(bool locked) { writeText("locked", locked ? std::optional<std::string_view>("1") : std::nullopt); }
    std::optional<plist::Value> userData() const { return valueForKey("userData"); }
    void setUserData(std::optional<plist::Value> userData) { writeKey("userData", std::move(userData)); }

    void adoptFormatVersion(int formatVersion) override {
        dict_ = formats::anchor(dict_, formatVersion_, formatVersion);
        formatVersion_ = formatVersion;
    }

private:
    GSAnchor(const GSAnchor& other) : LayerElement(other) {}
};

} // namespace quorvel::host
