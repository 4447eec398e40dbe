// The catalogue record a transfer starts from.
//
// Every start of a transfer (a start, a smart start, the retry of a failed
// download, an update) asks the catalogue for the application's record as
// it is now, within `kStartRecordLimits`, and stores it in table `app` as
// every fetch does; the row then takes its address, file name, size, md5
// and version from that record. The cached record would be the one the
// detail page was opened with, so a file the catalogue has replaced since
// would be written under the old name and checked against the old md5, and
// an update would ask for the version already installed. Only when the
// catalogue cannot be reached (no answer in time, or an answer that broke
// off) does the start take the cached record, and the log says so; a
// catalogue that answers with an error fails the start with its text, as
// does a catalogue out of reach with nothing cached. Any thread; it waits
// on the network, so callers run on the network pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "api/app_data_resp.h"
#include "api/http_client.h"
#include "support/result.h"

namespace vemora {

inline constexpr HttpLimits kStartRecordLimits{std::chrono::seconds(10), std::chrono::seconds(10),
                                               std::chrono::seconds(10), 64 * kMiB};

Result<AppDataResp> current_app_record(std::string_view base, std::int64_t app_id);

}  // namespace vemora
