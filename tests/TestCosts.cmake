# The seconds the slowest tests take in the ASan+UBSan tree. ctest -j starts
# the tests of highest COST first, so these run beside the many short ones
# instead of being the last ones left running. Included in every test folder
# after the discovered tests; names that folder lacks are ignored.
set_tests_properties(BackupEndToEndTest.GeneratedTreeRestoresNewestAndByDateForEveryCipher PROPERTIES COST 31)
set_tests_properties(StoreOperationTest.EachSourceByteIsReadOnceAndChunksReadAsBefore PROPERTIES COST 25)
set_tests_properties(XmlParse.EntityExpansionIsBounded PROPERTIES COST 12)
set_tests_properties(FtpTransferConcurrency.StalledServerFailsAfterTheTimeout PROPERTIES COST 10)
set_tests_properties(SettingsConcurrency.ReadsDuringShutdownNeverUseAFreedManager PROPERTIES COST 9)
set_tests_properties(Instances.TwoSimultaneousStartsGiveOneFirstInstance PROPERTIES COST 9)
set_tests_properties(StorageIndex.APrivateCopyHoldsWhatAFileWrittenThroughHolds PROPERTIES COST 8)
set_tests_properties(IndexCommit.ChunkFileNamesAreFoundAnywhereInTheIndexBytes PROPERTIES COST 7)
set_tests_properties(ParallelTransferConcurrency.OneAndEightWorkersGiveTheSameStorageAndTheSameRestoredTree PROPERTIES COST 7)
set_tests_properties(CrashSafeBackupTest.AKillAtAnyStepOfTheSaveLeavesOneWholeBackup PROPERTIES COST 6)
set_tests_properties(CrashHandler.OnlyOneThreadWritesAndASecondOneDoesNotWaitForever PROPERTIES COST 6)
