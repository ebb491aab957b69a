/*
 * Shows one line of text about a layer and lets hooks wrap the two methods that set it up. The
 * hooks sit in lists shared by all inspectors and are read anew at each call, so one installed
 * later joins the next setRepresentedObject of existing inspectors, while an awakeFromNib that has
 * already run is not repeated.
 */
#include "host/shell/InspectorViewGlyphController.hpp"

#include <vector>

#include <QHBoxLayout>
#include <QLabel>

#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"

namespace quorvel::host {
namespace {

// A static inside the function is built on first use, so hooks can be installed even during static
// initialization.
std::vector<InspectorViewGlyphController::AwakeHook>& awakeHooks() {
    static std::vector<InspectorViewGlyphController::AwakeHook> hooks;
    return hooks;
}

std::vector<InspectorViewGlyphController::RepresentedObjectHook>& representedObjectHooks() {
    static std::vector<InspectorViewGlyphController::RepresentedObjectHook> hooks;
    return hooks;
}

} // namespace

InspectorViewGlyphController::InspectorViewGlyphController(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), accessories_(new QHBoxLayout()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_, 1);
    layout->addLayout(accessories_);
}

void InspectorViewGlyphController::awakeFromNib() {
    // The latest hook runs first and reaches the earlier ones, then the host's own method, through `original`.
    std::function<void()> call = [this] { hostAwakeFromNib(); };
    // With hooks A then B, the result is B around A around the host's method. Capturing `call` by
    // value matters: by reference, each step would end up calling itself. The hooks are copied
    // too, so one may change the list while the chain runs.
    for (const auto& hook : awakeHooks()) {
        call = [this, hook, previous = call] { hook(*this, previous); };
    }
    call();
}

void InspectorViewGlyphController::setRepresentedObject(std::shared_ptr<GSLayer> layer) {
    // Stored before the chain runs, so hooks already see the new layer through
    // representedObject(). A hook that skips `original` leaves the old text in the label.
    layer_ = std::move(layer);
    std::function<void()> call = [this] { hostSetRepresentedObject(); };
    for (const auto& hook : representedObjectHooks()) {
        call = [this, hook, previous = call] { hook(*this, layer_.get(), previous); };
    }
    call();
}

void InspectorViewGlyphController::hostSetRepresentedObject() {
    if (!layer_) {
        label_->clear();
        return;
    }
    const auto glyph = layer_->glyph();
    // A layer without a glyph, or an unnamed glyph, gives an empty name; layer name and width
    // still follow.
    QString text = QString::fromStdString(glyph ? glyph->name().value_or("") : "");
    if (auto unicode = glyph ? glyph->unicode() : std::nullopt) {
        text += QStringLiteral("  U+") + QString::fromStdString(*unicode);
    }
    text += QStringLiteral("   ") + QString::fromStdString(layer_->nameUI());
    text += QStringLiteral("   ") + tr("width %1").arg(layer_->width());
    label_->setText(text);
}

QString InspectorViewGlyphController::displayedText() const {
    return label_->text();
}

void InspectorViewGlyphController::exchangeAwakeFromNib(AwakeHook hook) {
    awakeHooks().push_back(std::move(hook));
}

void InspectorViewGlyphController::exchangeSetRepresentedObject(RepresentedObjectHook hook) {
    representedObjectHooks().push_back(std::move(hook));
}

void InspectorViewGlyphController::resetHooks() {
    awakeHooks().clear();
    representedObjectHooks().clear();
}

} // namespace quorvel::host
