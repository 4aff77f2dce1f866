/*
 * Gives callers one overloaded name that turns five sign-in error types into display text, so code
 * holding an error need not care which step produced it. The wording stays with each type's
 * description().
 */
#pragma once
// The user-facing text of every sign-in failure.

#include "remote/AuthorizeSession.h"
#include "remote/OAuth2Error.h"
#include "remote/PKCE.h"
#include "remote/TokenManagerError.h"

namespace Quenlark {

inline QString authErrorMessage(const OAuth2Error &error) { return error.description(); }
inline QString authErrorMessage(const AuthorizeSessionError &error) { return error.description(); }
inline QString authErrorMessage(const TokenManagerError &error) { return error.description(); }
inline QString authErrorMessage(const TokenStoreError &error) { return error.description(); }
inline QString authErrorMessage(const PKCEError &error) { return error.description(); }

} // namespace Quenlark
