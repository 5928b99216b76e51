#include "Platform/ExecutorSupport.h"

namespace vantrel::executor_detail {

namespace {
// Which executor's task the calling thread is running, if any; the inner
// one when a manual executor is driven from inside another executor's task.
thread_local const void* currentOwner = nullptr;
} // namespace

CurrentExecutorScope::CurrentExecutorScope(const void* owner) : previous_(currentOwner)
{
    currentOwner = owner;
}

CurrentExecutorScope::~CurrentExecutorScope()
{
    currentOwner = previous_;
}

bool CurrentExecutorScope::isCurrent(const void* owner)
{
    return owner != nullptr && currentOwner == owner;
}

} // namespace vantrel::executor_detail
