// The download manager: the list of entries in memory with its subscribers, kept
// in the page's storage, and the operations the downloads screens call. The
// transfers themselves belong to the storage (the host's download facility).
import { useSyncExternalStore } from 'react';
import { createStore } from 'zustand/vanilla';
import type { StoreApi } from 'zustand/vanilla';
import {
  authStore,
  checkDownloadAccess,
  getExternalPlaybackUrl,
  getServiceOrigin,
  getTitle,
} from '../core';
import type { Title } from '../core';
import { absoluteAddress, isArchiveFile } from '../playback/address';
import type { PlaybackChoice } from '../playback/choices';
import {
  DOWNLOAD_DIRECTORY_KEY,
  DOWNLOAD_MESSAGES,
  DOWNLOADS_KEY,
  downloadFileName,
  getDownloadChoices,
  parseStoredDownloads,
} from './records';
import type { DownloadEntry } from './records';
import { defaultDownloadStorage } from './storage';
import type { DownloadStorage, TransferEnd, TransferProgress } from './storage';

/** Progress reaches the page's storage at most this long after it arrived. */
export const PROGRESS_WRITE_DELAY_MS = 1000;

export interface EnqueueRequest {
  title: Title;
  choice: PlaybackChoice;
  season: number | null;
  episode: number | null;
}

export interface DownloadDependencies {
  storage: DownloadStorage;
  keyValue: Pick<Storage, 'getItem' | 'setItem'>;
  getTitle(slug: string): Promise<Title>;
  /** The rights check; answers the token to send, or fails with the refusal. */
  checkAccess(): Promise<{ token: string | null }>;
  getExternalUrl(fileId: string): Promise<string>;
  serviceOrigin(): string;
  now(): Date;
}

export interface DownloadManager {
  store: StoreApi<{ entries: DownloadEntry[] }>;
  hydrateDownloads(): Promise<void>;
  enqueueDownload(request: EnqueueRequest): Promise<DownloadEntry>;
  pauseDownload(id: string): Promise<void>;
  resumeDownload(id: string): Promise<void>;
  removeDownload(id: string): Promise<void>;
  chooseDownloadDirectory(): Promise<void>;
}

function withoutResumeData(entry: DownloadEntry): DownloadEntry {
  const copy = { ...entry };
  delete copy.resumeData;
  return copy;
}

export function createDownloadManager(deps: DownloadDependencies): DownloadManager {
  const store = createStore<{ entries: DownloadEntry[] }>()(() => ({ entries: [] }));
  let hydrating: Promise<void> | null = null;
  let pendingWrite: ReturnType<typeof setTimeout> | null = null;

  const write = () => {
    pendingWrite = null;
    try {
      deps.keyValue.setItem(DOWNLOADS_KEY, JSON.stringify(store.getState().entries));
    } catch {
      // A full or unavailable storage: the list still lives in memory.
    }
  };

  /** A change of state or membership: written at once, any delayed write dropped. */
  const commit = (entries: DownloadEntry[]) => {
    store.setState({ entries });
    if (pendingWrite !== null) clearTimeout(pendingWrite);
    write();
  };

  /** A progress report: written at most a second later. */
  const commitProgress = (entries: DownloadEntry[]) => {
    store.setState({ entries });
    pendingWrite ??= setTimeout(write, PROGRESS_WRITE_DELAY_MS);
  };

  const find = (id: string) => store.getState().entries.find((entry) => entry.id === id);
  const replace = (id: string, change: (entry: DownloadEntry) => DownloadEntry) =>
    store.getState().entries.map((entry) => (entry.id === id ? change(entry) : entry));

  const onProgress = (report: TransferProgress) => {
    const entry = find(report.id);
    if (entry?.status !== 'downloading') return;
    commitProgress(
      replace(report.id, (current) => ({
        ...current,
        bytesWritten: report.bytesWritten,
        totalBytes:
          report.totalBytes !== null && report.totalBytes > 0
            ? report.totalBytes
            : current.totalBytes,
      })),
    );
  };

  const onEnd = (report: TransferEnd) => {
    const entry = find(report.id);
    if (!entry || entry.status !== 'downloading') return;
    if (report.status === 'completed') {
      commit(
        replace(report.id, (current) => {
          return {
            ...withoutResumeData(current),
            status: 'completed',
            localUri: report.path || current.localUri,
            bytesWritten: report.bytesWritten,
            totalBytes: report.bytesWritten,
            completedAt: deps.now().toISOString(),
            error: null,
          };
        }),
      );
    } else if (report.status === 'error') {
      commit(
        replace(report.id, (current) => ({
          ...current,
          status: 'error',
          error: report.error || DOWNLOAD_MESSAGES.failed,
          bytesWritten: report.bytesWritten,
        })),
      );
    }
    // A pause is recorded by pauseDownload with the resume data it answers.
  };

  const hydrateDownloads = () =>
    (hydrating ??= (async () => {
      let stored: string | null;
      try {
        stored = deps.keyValue.getItem(DOWNLOADS_KEY);
      } catch {
        stored = null;
      }
      deps.storage.listen({ progress: onProgress, end: onEnd });
      store.setState({ entries: parseStoredDownloads(stored) });
      // Interrupted transfers were turned into errors: keep that.
      if (stored !== null) write();
    })());

  /** The rights check and the address steps: the url and the headers for it. */
  const addressFor = async (choice: PlaybackChoice) => {
    const { token } = await deps.checkAccess();
    if (isArchiveFile(choice.file)) {
      const external = await deps.getExternalUrl(choice.file.id);
      return { url: absoluteAddress(external, deps.serviceOrigin()), headers: [] };
    }
    const url = absoluteAddress(choice.file.downloadUrl, deps.serviceOrigin());
    const headers: [string, string][] = token ? [['Authorization', `Bearer ${token}`]] : [];
    return { url, headers };
  };

  const removeDownload = async (id: string) => {
    const entry = find(id);
    if (entry) await deps.storage.remove(id, entry.fileName);
    if (!find(id)) return;
    commit(store.getState().entries.filter((current) => current.id !== id));
  };

  const enqueueDownload = async ({ title, choice, season, episode }: EnqueueRequest) => {
    await hydrateDownloads();
    const { url, headers } = await addressFor(choice);
    const folder = await deps.storage.prepare();
    const existing = find(choice.file.id);
    if (existing && existing.status !== 'error') return existing;
    if (existing) await removeDownload(existing.id);

    const fileName = downloadFileName({
      slug: title.slug,
      season,
      episode,
      quality: choice.quality,
      fileId: choice.file.id,
      url,
    });
    const entry: DownloadEntry = {
      id: choice.file.id,
      slug: title.slug,
      title: title.persianTitle || title.title,
      originalTitle: title.originalTitle,
      posterUrl: title.posterUrl,
      type: title.type,
      season,
      episode,
      quality: choice.quality,
      audioLabel: choice.audioLabel,
      fileId: choice.file.id,
      localUri: `${folder.replace(/\/+$/, '')}/${fileName}`,
      fileName,
      bytesWritten: 0,
      totalBytes: choice.file.sizeBytes,
      status: 'downloading',
      error: null,
      createdAt: deps.now().toISOString(),
      completedAt: null,
    };
    commit([entry, ...store.getState().entries]);
    try {
      const path = await deps.storage.start({ id: entry.id, url, headers, fileName });
      if (path && find(entry.id))
        commit(replace(entry.id, (current) => ({ ...current, localUri: path })));
    } catch (reason) {
      if (find(entry.id)?.status === 'downloading') {
        const message = reason instanceof Error && reason.message ? reason.message : '';
        commit(
          replace(entry.id, (current) => ({
            ...current,
            status: 'error',
            error: message || DOWNLOAD_MESSAGES.failed,
          })),
        );
      }
    }
    return find(entry.id) ?? entry;
  };

  const pauseDownload = async (id: string) => {
    if (find(id)?.status !== 'downloading') return;
    const ended = await deps.storage.pause(id);
    // The transfer may have completed or failed just before the pause reached it.
    if (ended.status !== 'paused') return onEnd(ended);
    if (find(id)?.status !== 'downloading') return;
    const { bytesWritten, totalBytes, validator } = ended;
    commit(
      replace(id, (current) => ({
        ...current,
        status: 'paused',
        bytesWritten,
        resumeData: { bytesWritten, totalBytes, validator },
      })),
    );
  };

  const resumeDownload = async (id: string) => {
    await hydrateDownloads();
    const entry = find(id);
    if (!entry) throw new Error(DOWNLOAD_MESSAGES.notFound);
    const title = await deps.getTitle(entry.slug);
    const choice = getDownloadChoices(title, entry.season, entry.episode).find(
      (candidate) => candidate.file.id === entry.fileId,
    );
    if (!choice) throw new Error(DOWNLOAD_MESSAGES.noLongerOffered);
    const { url, headers } = await addressFor(choice);
    const before = find(id) ?? entry;
    const validator = before.resumeData?.validator;
    // Running before the host is asked: a transfer that ends at once may be heard
    // of before the answer to the start.
    commit(
      replace(id, (current) => ({
        ...withoutResumeData(current),
        status: 'downloading',
        error: null,
      })),
    );
    try {
      await deps.storage.start({
        id,
        url,
        headers,
        fileName: before.fileName,
        ...(validator ? { validator } : {}),
      });
    } catch (reason) {
      if (find(id)?.status === 'downloading') commit(replace(id, () => before));
      throw reason;
    }
  };

  const chooseDownloadDirectory = async () => {
    const folder = await deps.storage.chooseFolder();
    if (folder) deps.keyValue.setItem(DOWNLOAD_DIRECTORY_KEY, JSON.stringify(folder));
  };

  return {
    store,
    hydrateDownloads,
    enqueueDownload,
    pauseDownload,
    resumeDownload,
    removeDownload,
    chooseDownloadDirectory,
  };
}

const manager = createDownloadManager({
  storage: defaultDownloadStorage(),
  keyValue: {
    getItem: (key) => localStorage.getItem(key),
    setItem: (key, value) => localStorage.setItem(key, value),
  },
  getTitle,
  checkAccess: () => checkDownloadAccess(authStore.getState().user?.role),
  getExternalUrl: async (fileId) => (await getExternalPlaybackUrl(fileId)).url,
  serviceOrigin: getServiceOrigin,
  now: () => new Date(),
});

export const {
  hydrateDownloads,
  enqueueDownload,
  pauseDownload,
  resumeDownload,
  removeDownload,
  chooseDownloadDirectory,
} = manager;

/** The manager's list, kept current. */
export function useDownloads(): DownloadEntry[] {
  return useSyncExternalStore(manager.store.subscribe, () => manager.store.getState().entries);
}

/** For the offline route: the one manager's store. */
export const downloadsStore = manager.store;
