import { BackButton } from '../ui/BackButton';
import { Screen } from '../ui/Screen';
import { useNavigation } from './navigation';
import { useRoute } from './routeContext';
import { belongsToTabShell } from './routes';
import styles from './PlaceholderScreen.module.css';

export const NOT_BUILT_TEXT = 'این بخش هنوز ساخته نشده است.';
export const UNKNOWN_PATH_TEXT = 'این نشانی در برنامه وجود ندارد.';

function PlainScreen({ title }: { title: string }) {
  const { back } = useNavigation();
  const { path } = useRoute();
  return (
    <Screen>
      {belongsToTabShell(path) ? null : (
        <div className={styles.header}>
          <BackButton onPress={back} />
        </div>
      )}
      <div className={styles.body}>
        <h1 className={styles.title} dir="auto">
          {title}
        </h1>
      </div>
    </Screen>
  );
}

/** Stands in for a screen that is not written yet; says so and shows nothing else. */
export function NotBuiltScreen() {
  return <PlainScreen title={NOT_BUILT_TEXT} />;
}

/** An address the route table does not know. */
export function UnknownPathScreen() {
  return <PlainScreen title={UNKNOWN_PATH_TEXT} />;
}
