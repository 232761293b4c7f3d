#pragma once

// A list that refreshes when pulled down at its top; F5 refreshes every one
// that is shown.
namespace velmina {

class RefreshableList {
public:
    virtual ~RefreshableList() = default;
    virtual bool isRefreshing() const = 0;
    // Starts a refresh as if the user had pulled the list down at its top.
    virtual void startRefresh() = 0;
};

} // namespace velmina
