#pragma once

// Calls to the test server from a Windows test program, through the app's own
// transport: schannel under Wine trusts the test CA only the way the app
// does (VELMINA_EXTRA_CA, checked by the transport).

#include "api/http_transport.h"
#include "utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace velmina::testing {

// One request to the server (VELMINA_API_ORIGIN) with a JSON body when one
// is given and a bearer token when one is given; absent when no answer came.
std::optional<HttpResponse> fetch(QByteArray method, const QString &path, const Json &body = {},
                                  const QString &token = {});

// A /__test/ switch or record that must answer 200: its body, else null.
Json control(QByteArray method, const QString &path, const Json &body = {});

} // namespace velmina::testing
