#include "host/GSInstance.hpp"

#include "host/AxisValues.hpp"
#include "host/GSFont.hpp"
#include "host/StoredValues.hpp"

namespace quorvel::host {

std::optional<double> GSInstance::axisValueValueForId(std::string_view axisId) const {
    return axisValueForId(font().get(), dict_, formatVersion_, axisId);
}

} // namespace quorvel::host
