/*
 * Supplies the delegate's default answers and the centre's own answers for when no delegate takes
 * a question. Both questions take the same path: lock the weak delegate, ask it, and let the
 * centre run the completion itself when there is no delegate or it answers false. The completion
 * therefore runs exactly once as long as the delegate keeps to its contract.
 */
#include "Quorvel/platform/UserNotificationCenter.hpp"

namespace quorvel {

bool UserNotificationCenterDelegate::willPresent(UserNotificationCenter&, const UserNotificationRequest&,
                                                 std::function<void(unsigned)>) {
    return false;
}

bool UserNotificationCenterDelegate::didReceive(UserNotificationCenter&, const UserNotificationResponse&,
                                                std::function<void()>) {
    return false;
}

const UserNotificationCategory* UserNotificationCenter::category(const QString& identifier) const {
    for (const auto& category : categories_) {
        if (category.identifier == identifier) {
            // The pointer goes into categories_, so it must not be kept past the next
            // setNotificationCategories(). Of two categories with the same identifier the first is
            // found.
            return &category;
        }
    }
    return nullptr;
}

void UserNotificationCenter::presentationOptions(const UserNotificationRequest& request,
                                                 std::function<void(unsigned)> completion) {
    // The shared pointer made in the condition keeps the delegate alive during the call, even if
    // its owner lets go of it meanwhile. The completion is passed as a copy, so it can still be
    // called below.
    if (auto delegate = this->delegate(); delegate && delegate->willPresent(*this, request, completion)) {
        return;
    }
    completion(UserNotificationPresentationOption::banner | UserNotificationPresentationOption::list);
}

void UserNotificationCenter::deliver(const UserNotificationResponse& response, std::function<void()> completion) {
    if (auto delegate = this->delegate(); delegate && delegate->didReceive(*this, response, completion)) {
        return;
    }
    completion();
}

} // namespace quorvel
