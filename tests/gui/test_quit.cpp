// Quitting ends the process at once with status 0, also while command threads are still
// logging or are blocked on a UI call.
#include <QProcess>
#include <QTest>

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void endsWithStatusZero_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("退出程序 while commands log") << QStringLiteral("busy");
        QTest::newRow("window closed while commands log") << QStringLiteral("close");
        QTest::newRow("a command waits on a UI call") << QStringLiteral("waiting");
    }

    void endsWithStatusZero()
    {
        QFETCH(QString, scenario);
        // Several runs, since the threads meet the end at different points each time.
        for (int run = 0; run < 5; ++run) {
            QProcess probe;
            probe.start(QStringLiteral(QUIT_PROBE), {scenario});
            QVERIFY(probe.waitForStarted());
            QVERIFY2(probe.waitForFinished(60000), "the program did not end");
            const QByteArray errors = probe.readAllStandardError();
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit, errors.constData());
            QVERIFY2(probe.exitCode() == 0, errors.constData());
            // Standard output was flushed before the process ended.
            QCOMPARE(probe.readAllStandardOutput(), QByteArray("probe-started"));
        }
    }
};

QTEST_MAIN(QuitTest)
#include "test_quit.moc"
