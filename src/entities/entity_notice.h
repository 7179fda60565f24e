#pragma once

#include "pos_error.h"

// A failure that the entity screens word themselves, in the interface's own text: the operator is shown it as it
// stands, where any other failure goes through the plain-language filter of failures (which does not know these
// texts and would turn them into the general "try again" text).
class EntityNotice : public StateError
{
public:
    using StateError::StateError;
};
