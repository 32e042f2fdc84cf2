/*
 * Copies of a token share one State holding the flag and a map of callbacks keyed by increasing
 * ids. A Registration keeps only a weak reference and its id, so it can erase its own entry.
 */
#include "ui/foundations/services/CancellationToken.h"

#include <utility>
#include <vector>

CancellationToken::Registration::Registration(std::weak_ptr<State> state, uint64_t id)
    : state_(std::move(state)), id_(id) {}

// The moved-from registration is left with id 0, so its destructor erases nothing.
CancellationToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancellationToken::Registration::~Registration() { reset(); }

void CancellationToken::Registration::reset() {
  // If every token copy is gone or the id is 0, there is nothing to erase.
  if (const auto state = state_.lock(); state && id_ != 0) {
    state->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
  // `exchange` lets only the first call run the callbacks.
  if (state_->cancelled.exchange(true)) {
    return;
  }
  // Callbacks may drop registrations (their own or others') while they run,
  // so they are taken out of the table first.
  std::vector<std::function<void()>> callbacks;
  // The map is ordered by id, so the callbacks run in the order they were registered.
  for (auto& [id, callback] : state_->callbacks) {
    callbacks.push_back(std::move(callback));
  }
  state_->callbacks.clear();
  for (auto& callback : callbacks) {
    callback();
  }
}

bool CancellationToken::isCancelled() const { return state_->cancelled.load(); }

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
  if (isCancelled()) {
    callback();
    // An empty Registration is returned because the callback has already run and there is nothing
    // left to remove.
    return {};
  }
  const uint64_t id = state_->nextID++;
  state_->callbacks.emplace(id, std::move(callback));
  return Registration(state_, id);
}
