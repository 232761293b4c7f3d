#pragma once

// Hosts of the service that are settings of the build rather than data: the
// public web site (pages the app links to). The API origin is separate: it
// comes from the signed endpoint list (EndpointManager).

namespace velmina {

inline constexpr char kServiceWebHost[] = "velmina.ru";

} // namespace velmina
