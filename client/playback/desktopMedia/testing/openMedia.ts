// A Matroska fixture opened as the adapter opens it, for tests of the later steps.
import type { Input } from 'mediabunny';
import { openMediaInput } from '../byteSource';
import { describeMatroska } from '../probe';
import type { MatroskaMedia } from '../probe';
import { servedFile } from './fakeFetch';
import { fixtureBytes } from './mediaFixtures';
import type { FixtureName } from './mediaFixtures';

export async function openFixture(
  name: FixtureName,
): Promise<{ input: Input; media: MatroskaMedia; file: ReturnType<typeof servedFile> }> {
  const file = servedFile(fixtureBytes(name));
  const input = openMediaInput(`http://localhost:8080/media/files/f1/${name}`, {
    fetch: file.fetch,
    onBackgroundError: () => undefined,
  });
  return { input, media: await describeMatroska(input, () => true), file };
}
