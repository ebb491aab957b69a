/*
 * Shows a state that the owner holds and turns clicks into requests to that owner. A click first
 * moves the drawn mark through nextCheckState; then clicked reaches toggle, which works out the
 * request from state_, not from the mark. After construction state_ changes only in setState, so
 * the owner must call it after a click to bring mark and state together again.
 */
#include "Quorvel/ui-kit/LocalCheckbox.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"

namespace quorvel {

LocalCheckbox::LocalCheckbox(State state, Handler handler, QWidget* parent)
    : QCheckBox(parent), state_(state), handler_(std::move(handler)) {
    Q_ASSERT(isMainThread());
    setText(QString());
    setTristate(true);
    setCheckState(controlState(state));
    setFocusPolicy(Qt::NoFocus);
    // Qt emits clicked for a user's click or click(), not for setCheckState, so showing a state
    // through setState does not call the handler.
    connect(this, &QCheckBox::clicked, this, &LocalCheckbox::toggle);
}

void LocalCheckbox::setState(State state, Handler handler) {
    setCheckState(controlState(state));
    state_ = state;
    handler_ = std::move(handler);
}

Qt::CheckState LocalCheckbox::controlState(State state) {
    switch (state) {
    case State::on:
        return Qt::Checked;
    case State::off:
        return Qt::Unchecked;
    case State::mixed:
        return Qt::PartiallyChecked;
    }
    // Reached only with a value outside the enum.
    return Qt::Unchecked;
}

LocalCheckbox::State LocalCheckbox::stateOf(Qt::CheckState controlState) {
    switch (controlState) {
    case Qt::Checked:
        return State::on;
    case Qt::Unchecked:
        return State::off;
    case Qt::PartiallyChecked:
        break;
    }
    return State::mixed;
}

LocalCheckbox::State LocalCheckbox::requestedState(State shown) {
    return shown == State::on ? State::off : State::on;
}

void LocalCheckbox::nextCheckState() {
    Q_ASSERT(isMainThread());
    // The platform's cycle would pass through mixed; a click only ever turns on or off.
    setCheckState(QCheckBox::checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void LocalCheckbox::toggle() {
    Q_ASSERT(isMainThread());
    // The copy keeps the function alive while it runs: the handler may call setState, which
    // replaces handler_.
    if (auto handler = handler_) {
        handler(requestedState(state_));
    }
}

} // namespace quorvel
