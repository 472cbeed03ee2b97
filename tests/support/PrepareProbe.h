#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A database for distributed_prepare_probe (tests/drivers/DistributedPrepareProbe.cpp), and the
// user it is reached as.
struct ProbeDatabase
{
    QString database;
    QString userName;
    QString password;
};

// Runs the probe at `probePath` over the databases and kills it (SIGKILL) once it has prepared:
// each database is left with the probe's transaction in limbo, having inserted the database's
// index into T (A). Gives each database's number for the transaction; none, with the test failed,
// when the probe fails.
QStringList prepareThenKill(const QString &probePath, const QList<ProbeDatabase> &databases);

// The same, but the probe is told to commit once prepared, after `before` runs, and killed once
// `reached` is true.
struct PhaseTwo
{
    std::function<void()> before;
    std::function<bool()> reached;
};
QStringList prepareThenKill(const QString &probePath, const QList<ProbeDatabase> &databases,
                            const PhaseTwo &phaseTwo);
