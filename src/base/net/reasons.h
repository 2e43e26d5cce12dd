#pragma once

#include <QString>

// The words a response gives for why no whole answer arrived (Response::error).
namespace Net {

// The reason text for a transfer that ended without a whole answer. `bodyBytes` is how much of
// a body had arrived; `osErrno` the system's error for a failed connect.
QString failureReason(int curlCode, qint64 bodyBytes, int osErrno);
// "timed out after 30 s without data", "timed out after 10 minutes in all".
QString stalledReason(int transferTimeoutMs);
QString overallReason(int overallTimeoutMs);

// libcurl would not take part of a request: "libcurl refused the User-Agent: " and libcurl's
// own words for `curlCode`, or "out of memory" when that was why.
QString refusedReason(const char *what, int curlCode);
// libcurl could not be started (curl_global_init failed).
QString startFailedReason(int curlCode);
// libcurl would not take a transfer into its multi handle (a CURLMcode).
QString transferRefusedReason(int curlmCode);
// The multi handle stopped driving transfers (curl_multi_perform or curl_multi_poll failed).
QString multiFailedReason(int curlmCode);

} // namespace Net
