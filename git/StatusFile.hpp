#pragma once

#include "git/OID.hpp"
#include "git/StagingStatus.hpp"
#include "git/StatusPath.hpp"
#include "git/StatusSubject.hpp"

namespace quorvel::git {

/// One row of the working-copy status: its paths, its two-letter code and its object ids per place.
struct StatusFile {
    StatusPath path;
    StagingStatus status;
    StatusSubject<OID> oid;

    friend bool operator==(const StatusFile&, const StatusFile&) = default;
};

} // namespace quorvel::git
