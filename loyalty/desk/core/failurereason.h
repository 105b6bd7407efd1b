#pragma once

#include <QString>

#include <exception>

class DbError;

// Why something failed, as one sentence a shop's staff reads: made from the engine's extended
// result code, from the system's error number of a file operation, or from the failure itself.
// None of them ever holds the statement that failed; LogFailure() puts that on standard error.

// The engine's extended result code in words ("The disk is full."); systemError, the error
// number behind a failed read or write, says more where the code alone does not. "" for 0.
QString EngineReason(int engineCode, int systemError = 0, const QString &engineText = QString());
// The system's error number of a file operation in words ("The disk is full.").
QString SystemReason(int error);
// Any failure the program reports: a DbError by its code, else its own text.
QString FailureReason(const std::exception &e);

// The failure with the statement behind it, for whoever reads the program's standard error.
void LogFailure(const QString &what, const std::exception &e);
