#pragma once

// The staging checkbox: on, off or mixed (partly staged). The owner passes the state in and is asked, through
// the handler, for the state a click requests; it stages or unstages and shows the checkbox again with the
// result. A click never lands on mixed: it asks for on.
//
//     checkbox->setState(LocalCheckbox::State::mixed, [&](LocalCheckbox::State wanted) { stage(item, wanted); });

#include <QCheckBox>

#include <functional>

namespace quorvel {

class LocalCheckbox final : public QCheckBox {
    Q_OBJECT

public:
    enum class State { on, off, mixed };
    using Handler = std::function<void(State requested)>;

    LocalCheckbox(State state, Handler handler, QWidget* parent = nullptr);

    /// Shows the owner's state and keeps the handler for the next click.
    void setState(State state, Handler handler);
    State state() const { return state_; }

    static Qt::CheckState controlState(State state);
    static State stateOf(Qt::CheckState controlState);
    /// The state a click on a checkbox showing `shown` asks for.
    static State requestedState(State shown);
    /// The same rule for a checkbox drawn by an item view: the shown check state decides, not the value a
    /// delegate proposes.
    static bool requestsOn(Qt::CheckState shown) { return requestedState(stateOf(shown)) == State::on; }

protected:
    void nextCheckState() override;

private:
    void toggle();

    State state_;
    Handler handler_;
};

} // namespace quorvel
