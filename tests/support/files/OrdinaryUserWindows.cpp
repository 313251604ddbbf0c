/*
 * Switches no account and changes no mode: Windows lacks both.
 */
#include "support/files/OrdinaryUser.h"

OrdinaryUser::OrdinaryUser() {}

OrdinaryUser::~OrdinaryUser() {}

bool OrdinaryUser::isAvailable() { return false; }

void OrdinaryUser::openToEveryone(const std::string&) {}
